#pragma once
// The book of the operator's count: the current shelf, the rows counted on it
// (RX), the Karekod boxes counted lately and the entries refused after a stop,
// in one SQLite file of the program's own beside the store (VEvevDB.rx.s3db),
// WAL with full synchronisation. It is the only code that reads or writes
// them. Every operator action is one transaction and so one sync of the flash:
// a count together with the box it remembers, a plus or minus, a shelf code
// together with the forgetting of that shelf's boxes and the record that the
// old shelf's rows went to the store. The screen shows only what the book
// committed, so a start after any stop (a kill, a flat battery) finds the
// count as the screen last showed it, boxes included.
//
// A book that cannot be read (held by another program beyond the busy time, a
// read-only or full flash) is never written: every action tries to read it
// again first and is refused until it could. A file that is no book at all is
// set aside whole, under a name with the time, and a new book begins.
//
// A shelf write commits the store first and the book second. A stop between
// the two leaves the rows in both; the next shelf code writes them again,
// which gives the same rows, since a write replaces the count.

#include "store/book_clock.h"
#include "store/mem_table.h"
#include "store/robot_store.h"
#include "store/sqlite_file.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

namespace kovrin {

inline constexpr const char* CountBookFileName = "VEvevDB.rx.s3db";
// Where an earlier version kept the boxes: taken into the book once, then removed.
inline constexpr const char* OldSerialMemoryFileName = "VEvevDB.serials.s3db";

// A Karekod box: its GTIN and serial number, which no other box shares.
struct TBox {
    std::string Gtin;
    std::string SeriNo;
};

// An entry read back that the row rule refused: where it came from, why, and
// its text as read. It goes to the .bad file, and stays in the book until
// that file took it.
struct TRefusedEntry {
    std::string Source;
    std::string Reason;
    std::string Text;
};

// What reading the book found, for the operator and the log.
struct TBookRead {
    std::vector<TRefusedEntry> Refused; // newly refused, or still waiting for the .bad file
    std::size_t KeptAside = 0;          // of them, taken by the .bad file
    std::string SetAsideAs;             // a file that was no book, kept under this name
    std::string SetAsideReason;
};

enum class TBookState {
    Unread, // not read yet (or could not be): nothing writes it
    Loaded, // read; RX and the shelf are what the file holds
};

class TCountBook {
  public:
    TCountBook();

    // Where the book is (Dir ends in the path delimiter), the .bad file
    // beside it, and how long boxes are remembered (0: not at all).
    void Configure(const std::string& dir, int serialMemoryDays);
    const std::string& Path() const { return path_; }
    const std::string& BadPath() const { return badPath_; }

    // Reads the book, making it when missing; an old box memory is taken in.
    // Stays Unread, with the reason, when it cannot be read; a file that is no
    // book is set aside and a new one begun.
    TBookRead Read(long long wall);
    TBookState State() const { return state_; }
    bool Loaded() const { return state_ == TBookState::Loaded; }
    // Why the book could not be read (empty once it was).
    const std::string& UnreadReason() const { return unreadReason_; }
    // Tries to read an unread book; true when it is loaded (then or before).
    bool Ready(long long wall, TBookRead* read = nullptr);

    const std::string& Shelf() const { return shelf_; }
    const TMemDataset& RX() const { return rx_; }
    // The row of SKOD on Shelf (as scanned: cut to RAF's size here), when RX holds one.
    std::optional<TRxRow> Row(int skod, const std::string& shelf) const;

    // One count, a plus or a minus: Row as RX holds it now and, for a box
    // counted, the box on the row's shelf; one durable commit. Throws
    // TDatabaseError with the book as it was.
    void Save(const TRxRow& row, const std::optional<TBox>& box, long long wall);
    // Takes the row of SKOD on Shelf (as Row finds it) out of RX, unwritten.
    // Throws TDatabaseError.
    void Remove(int skod, const std::string& shelf, long long wall);
    // Rows an earlier version left unsaved join RX (a row of the same pair is
    // replaced), in one commit. Throws TDatabaseError.
    void Merge(const std::vector<TRxRow>& rows, long long wall);
    // When the pair was last counted (its RX entry) or written into the store
    // (ms since the epoch); 0 when not known.
    qint64 NewestStamp(int skod, const std::string& raf);
    // Forgets when pairs were written into the store: no older file waits.
    void ForgetWritten();
    // The shelf on which Box was counted within the memory's days.
    std::optional<std::string> BoxShelf(const TBox& box);

    // The rows of RX not yet written go into the store SDB (each row the store
    // takes; a refused one stays in RX with its reason), then in one commit of
    // the book the written rows leave RX, Shelf becomes current and its boxes
    // are forgotten (it is counted afresh). Keep leaves the written rows in RX,
    // marked, for a shelf whose count goes on. The store missing or busy, and
    // the book failing, are thrown (TDatabaseError): the book is as it was.
    TStoreWrite ChangeShelf(TSqliteFile& SDB, const std::string& shelf, long long wall,
                            bool keep = false);
    // How many writes brought rows into the store so far: the store's count
    // of unsent rows changed when this did.
    unsigned long StoreWrites() const { return storeWrites_; }
    // At a close: the rows of RX not yet written go into the store, and those
    // written leave the book. Throws as ChangeShelf does.
    TStoreWrite WriteRows(TSqliteFile& SDB, long long wall);
    // Whether the file on disk still holds RX; where it was deleted while
    // open, it is made anew from RX and the shelf. Empty when it holds them,
    // else why they could not be put there.
    std::string EnsureOnDisk(long long wall);

    // Moves a file or directory that is no book (and its WAL) aside under a
    // name ending in ".bad"; returns that name, empty when it could not be moved.
    static std::string SetAside(const std::string& path);
    // The rows as the file holds them now, unchecked, in the order of RX.
    std::vector<TRxRow> FileRows();

  private:
    void OpenFile();
    void Load(long long wall, TBookRead& read);
    void TakeOldSerialMemory(long long wall);
    void KeepRefused(TBookRead& read);
    TBookClock Clock();
    void SaveClock(const TBookClock& clock);
    void Upsert(const TRxRow& row, qint64 seq, qint64 stamp);
    // The oldest time of a box still remembered at Clock.
    long long Oldest(const TBookClock& clock) const;
    void Require() const;
    TStoreWrite WriteAndRecord(TSqliteFile& SDB, const std::optional<std::string>& shelf,
                               long long wall, bool keep);

    std::string dir_;
    std::string path_;
    std::string badPath_;
    int days_ = 0;
    TBookState state_ = TBookState::Unread;
    std::string unreadReason_;
    TSqliteFile file_{"count-book"};
    TStatement upsert_;
    TBookClock clock_;
    qint64 nextSeq_ = 1;
    std::string shelf_;
    TMemDataset rx_;
    unsigned long storeWrites_ = 0;
};

} // namespace kovrin
