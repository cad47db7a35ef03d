#pragma once
// What a completed code does: a shelf code writes the counted rows into the
// local store and makes the shelf current; a product code is parsed, looked up
// (on the server, or in the catalogue while the server is out of reach), shown
// and counted for the current shelf.

#include "config/settings.h"
#include "scan/karekod.h"
#include "scan/screen_state.h"
#include "scan/shelf_lines.h"
#include "server/catalogue.h"
#include "server/server_link.h"
#include "store/count_book.h"
#include "store/robot_store.h"
#include "store/sqlite_file.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovrin {

inline constexpr const char* NotFoundText = "ÜRÜN BULUNAMADI";
// Told once a run when the server answers a lookup with an error of its own.
inline constexpr const char* LookupFailedMessage = "Ürün sunucuda aranamadı, katalogdan aranıyor";
// Shown in the barcode line, with the shelf, when a Karekod box counted before
// is scanned again.
inline constexpr const char* BoxCountedText = "BU KUTU SAYILDI: ";

// What the workflow works with; all of it belongs to the window (or a test).
struct TScanParts {
    const TSettings& Settings;
    TScreenState& Screen;
    // The count: every change of RX, of the shelf and of the boxes counted is
    // committed there before it is shown.
    TCountBook& Book;
    TSqliteFile& SDB;
    TServerLink& Server;
    TCatalogue& Catalogue;
};

class TScanWorkflow {
  public:
    explicit TScanWorkflow(TScanParts parts);

    // Handles one code as the scanner delivered it (untrimmed). While a
    // lookup is out the code waits, and is handled in order after the answer.
    void ProcessScan(const std::string& memoText);
    // Asks the server (or, out of its reach, the catalogue) for the product
    // of C; the answer is shown and counted when it comes. Box, the box C was
    // read from when it has a serial number, is counted once.
    void FindProduct(const std::string& C, const std::optional<TBox>& box);
    // False when the count could not be made durable: the operator has been
    // told, and RX and the quantity shown are as they were. Box, counted with
    // the row in one commit, is remembered.
    bool StoreInRX(const std::string& R, const std::string& B, int K, int Q,
                   const std::optional<TBox>& box = std::nullopt);
    // A plus (Up) or minus press: sets the shown product's count on the
    // current shelf; while a lookup is out it waits in order like a code.
    void SpinButtonClick(bool up);
    // A lookup is out: the window stays live and shows a waiting mark.
    bool Waiting() const { return waiting_; }
    // At close: writes the rows still in RX into the local store. When the
    // store cannot take them they wait in the book for the next start, and
    // the operator is told. False (the window stays) when neither can keep
    // them and the operator did not confirm twice that the program may end
    // without them; those rows are then written to standard error. A book
    // that could not be read is left as it is.
    bool SaveCountedRows();
    // At start: reads the book (the shelf, RX and the boxes counted), and the
    // rows an earlier version left in the unsaved-rows file, each entry
    // checked; refused entries are kept aside in the .bad file beside the store.
    void RestoreCounts();

    std::string FScanCode;
    bool FSpinning = false;
    std::int16_t FStep = 1;
    TBarkodRec LastCode;
    // Sounds when a code finds no product or a Karekod is malformed.
    std::function<void()> Beep;
    // Sounds, unlike Beep, when a Karekod box counted before is scanned again.
    std::function<void()> CountedBeep;

    // The rows counted on the current shelf, for the shelf list.
    std::vector<TShelfLine> ShelfLines();
    // A line of the shelf list taken back before it was written: it leaves RX
    // and the book. False (the operator told) when the book could not take it.
    bool RemoveShelfLine(const TShelfLine& line);
    // The counted rows that have not reached the server: those waiting in the
    // store (Unsent) and those of RX not yet written into it.
    int RowsWaiting(int unsent) const;
    // A line of the shelf list chosen: its product is shown with its count, so
    // that plus and minus set it; while a lookup is out it waits in order like
    // a code.
    void ChooseShelfLine(const TShelfLine& line);

  private:
    void HandleCode(const std::string& memoText);
    void SetCount(bool up);
    void ShowProduct(const std::string& C, const TLookupResult& answer,
                     const std::optional<TBox>& box);
    void RunQueued();
    // Writes RX into the store and makes Shelf current in the book; false
    // (the shelf unchanged, the operator told) when either could not be done.
    bool ChangeShelf(const std::string& shelf);
    void TellNotDurable(const std::string& reason);
    // What a read of the book found, told to the operator and the log.
    void TellRead(const TBookRead& read);
    // False (the operator told) while the book could not be read: nothing is
    // counted then. A book read now brings its shelf and counts back.
    bool BookReady();
    void TellRefusedRows(const std::vector<TRefusedRow>& refused);
    void TakeUnsavedRowsFile(std::vector<std::string>& refused);
    std::string AppFile(const char* name) const;

    static std::optional<TBox> BoxOf(const TBarkodRec& rec, const std::string& code);
    // True when Box was counted before: it is shown with its product's count
    // here, the operator warned, and it is not counted again.
    bool BoxCountedBefore(const std::optional<TBox>& box);
    void ShowChosenLine(const TShelfLine& line);

    // Product names by SKOD, for the shelf list: RX keeps no names.
    std::map<int, std::string> productNames_;
    // The main barcode of the product shown: plus and minus keep it in its row.
    std::string shownBarkod1_;
    // The product shown came from a box refused as counted before: plus and
    // minus make no row of it.
    bool refusedBoxShown_ = false;
    // "Önce raf okutun" was told since the shelf went empty.
    bool noShelfTold_ = false;
    // The store's refusals told in this run: a refusal is told once.
    std::vector<std::pair<int, std::string>> refusalsTold_;

    TScanParts p;
    bool waiting_ = false;
    std::deque<std::function<void()>> queued_;
    // A lookup the server refused for a reason of its own is told once a run.
    bool lookupFailureTold_ = false;
};

// A count, a quantity change or a shelf change that could not be made durable
// (followed by ": " and the reason): it is not taken.
inline constexpr const char* CountNotSavedMessage = "Sayım kaydedilemedi";
// A product scanned with no current shelf: shown, not counted, and told once
// in the shelf line.
inline constexpr const char* ShelfFirstText = "Önce raf okutun";
// Beside the shelf when its own code again restarts its count.
inline constexpr const char* ShelfRestartsText = "yeniden sayılıyor";
// The question before a line of the shelf list is taken back.
inline constexpr const char* RemoveLineQuestion = "Bu satır silinsin mi? ";
// Shown in the barcode label instead of the product whose count was not taken.
inline constexpr const char* NotCountedText = "SAYILMADI";
// The message at a close whose rows could not be written into the store.
inline constexpr const char* RowsKeptMessage =
    "Sayılan kayıtlar el terminalinde saklandı; program bir sonraki açılışta aynı rafla "
    "devam eder.";
// The book of the count could not be read (followed by ": " and the reason):
// nothing is counted until it can.
inline constexpr const char* BookUnreadMessage = "Önceki sayımlar henüz okunamadı, sayım bekliyor";
// A file in the book's place was no book: kept aside, a new count begins.
inline constexpr const char* BookSetAsideMessage =
    "Sayım dosyası bozuktu; bir kenara ayrıldı, yeni sayım başladı";
// Rows the store refused at a shelf write (the product and shelf follow); they
// stay counted on the handheld.
inline constexpr const char* RowRefusedText = "Kaydedilmeyen ürün: ";
// The close's question when neither the store nor the journal can keep the rows.
inline constexpr const char* LeaveWithoutRowsQuestion =
    "Sayılan kayıtlar hiçbir yere kaydedilemiyor. Yer açıp yeniden kapatmak için Hayır'ı "
    "seçin. Kayıtlar olmadan çıkılsın mı?";
// The second confirmation (the number of rows follows).
inline constexpr const char* ConfirmLossQuestion = "Emin misiniz? Kaybolacak kayıt sayısı: ";
// The start's message after entries of the book or the unsaved-rows file were refused.
inline constexpr const char* EntriesRefusedMessage =
    "Kurtarılan kayıtlardan bazıları hatalı; ayrıldı";

} // namespace kovrin
