#include "store/count_book.h"

#include "common/text.h"
#include "store/recovered_entry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

namespace kovrin {
namespace {

// SEQ keeps the order of RX; STAMP is the wall time of the entry's last change.
// STATE holds the shelf (RAF) and the book's clock (CLOCK, WALL).
constexpr const char* Schema[] = {
    "CREATE TABLE IF NOT EXISTS RX (SKOD INTEGER NOT NULL, RAF TEXT NOT NULL, BARKOD1 TEXT, "
    "MIKTAR REAL, DURUM INTEGER, SEQ INTEGER NOT NULL, STAMP INTEGER NOT NULL, "
    "PRIMARY KEY (SKOD, RAF))",
    "CREATE TABLE IF NOT EXISTS STATE (KEY TEXT PRIMARY KEY, VALUE)",
    "CREATE TABLE IF NOT EXISTS WRITTEN (SKOD INTEGER NOT NULL, RAF TEXT NOT NULL, "
    "STAMP INTEGER NOT NULL, PRIMARY KEY (SKOD, RAF))",
    "CREATE TABLE IF NOT EXISTS SERI (GTIN TEXT NOT NULL, SERINO TEXT NOT NULL, "
    "RAF TEXT NOT NULL, ZAMAN INTEGER NOT NULL, PRIMARY KEY (GTIN, SERINO))",
    // A shelf code forgets its shelf's boxes.
    "CREATE INDEX IF NOT EXISTS SERI_RAF ON SERI (RAF)",
    "CREATE TABLE IF NOT EXISTS REFUSED (ID INTEGER PRIMARY KEY, SOURCE TEXT, REASON TEXT, "
    "TEXT TEXT)",
};
// The columns each table must have: a file whose tables lack them is no book.
const std::pair<const char*, std::set<std::string>> Columns[] = {
    {"RX", {"SKOD", "RAF", "BARKOD1", "MIKTAR", "DURUM", "SEQ", "STAMP"}},
    {"STATE", {"KEY", "VALUE"}},
    {"WRITTEN", {"SKOD", "RAF", "STAMP"}},
    {"SERI", {"GTIN", "SERINO", "RAF", "ZAMAN"}},
    {"REFUSED", {"ID", "SOURCE", "REASON", "TEXT"}},
};
constexpr const char* UpsertSql =
    "INSERT INTO RX (SKOD,RAF,BARKOD1,MIKTAR,DURUM,SEQ,STAMP) "
    "VALUES (:SKOD,:RAF,:BARKOD1,:MIKTAR,:DURUM,:SEQ,:STAMP) ON CONFLICT (SKOD,RAF) DO UPDATE "
    "SET BARKOD1=excluded.BARKOD1,MIKTAR=excluded.MIKTAR,DURUM=excluded.DURUM,STAMP=excluded.STAMP";
constexpr const char* SetStateSql = "INSERT OR REPLACE INTO STATE (KEY,VALUE) VALUES (:KEY,:VALUE)";
constexpr const char* WrittenSql =
    "INSERT OR REPLACE INTO WRITTEN (SKOD,RAF,STAMP) VALUES (:SKOD,:RAF,:STAMP)";
constexpr const char* ReadSql =
    "SELECT rowid,SKOD,BARKOD1,MIKTAR,RAF,DURUM,STAMP,SEQ FROM RX ORDER BY SEQ, rowid";

// A file that is there but is no book: set aside, not read.
struct TNoBook : TDatabaseError {
    using TDatabaseError::TDatabaseError;
};

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::string Quoted(const QVariant& v) {
    if (v.isNull())
        return "null";
    if (v.typeId() == QMetaType::QString)
        return "\"" + v.toString().toStdString() + "\"";
    return v.toString().toStdString();
}

QVariant Value(TSqliteFile& file, const char* key) {
    TStatement read(file, "SELECT VALUE FROM STATE WHERE KEY=:KEY");
    read.Bind("KEY", QString::fromLatin1(key)).Exec();
    QVariant value = read.Next() ? read.Value(0) : QVariant();
    read.Finish();
    return value;
}

void SetValue(TSqliteFile& file, const char* key, const QVariant& value) {
    TStatement(file, SetStateSql).Bind("KEY", QString::fromLatin1(key)).Bind("VALUE", value).Exec();
}

} // namespace

TCountBook::TCountBook() : upsert_(file_, UpsertSql) {}

void TCountBook::Configure(const std::string& dir, int serialMemoryDays) {
    dir_ = dir;
    path_ = dir + CountBookFileName;
    badPath_ = dir + BadEntriesFileName;
    days_ = std::max(0, serialMemoryDays);
}

void TCountBook::OpenFile() {
    if (QFileInfo(QString::fromStdString(path_)).isDir())
        throw TNoBook("a directory stands where the book should be");
    file_.OpenOrCreate(path_);
    try {
        for (const auto& [table, columns] : Columns) {
            std::set<std::string> have;
            TStatement info(file_, "SELECT name FROM pragma_table_info(:T)");
            info.Bind("T", QString::fromLatin1(table)).Exec();
            while (info.Next())
                have.insert(info.Value(0).toString().toStdString());
            info.Finish();
            for (const std::string& column : columns)
                if (!have.empty() && !have.contains(column))
                    throw TNoBook(std::string("table ") + table + " has no column " + column);
        }
        TWriteTransaction transaction(file_);
        for (const char* statement : Schema)
            file_.Exec(statement);
        transaction.Commit();
    } catch (...) {
        // Half open, it would be taken for ready at the next use.
        file_.Close();
        throw;
    }
}

TBookRead TCountBook::Read(long long wall) {
    TBookRead read;
    state_ = TBookState::Unread;
    try {
        try {
            OpenFile();
            Load(wall, read);
        } catch (const TDatabaseError& e) {
            if (!e.FileDamaged() && !dynamic_cast<const TNoBook*>(&e))
                throw;
            file_.Close();
            const std::string aside = SetAside(path_);
            if (aside.empty())
                throw;
            read.SetAsideAs = aside;
            read.SetAsideReason = e.what();
            OpenFile();
            Load(wall, read);
        }
        state_ = TBookState::Loaded;
        unreadReason_.clear();
    } catch (const TDatabaseError& e) {
        file_.Close();
        rx_ = {};
        shelf_.clear();
        unreadReason_ = e.what();
    }
    return read;
}

bool TCountBook::Ready(long long wall, TBookRead* read) {
    if (Loaded())
        return true;
    TBookRead again = Read(wall);
    if (read)
        *read = std::move(again);
    return Loaded();
}

void TCountBook::Load(long long wall, TBookRead& read) {
    TMemDataset rx;
    std::string shelf;
    std::vector<std::pair<qint64, TRefusedEntry>> refused; // rowid 0: the shelf
    {
        const QVariant value = Value(file_, "RAF");
        std::string reason;
        if (value.isNull()) {
            // No shelf.
        } else if (value.typeId() != QMetaType::QString) {
            reason = "RAF is not text: " + Quoted(value);
        } else if (value.toString().toStdString().size() > TMemDataset::RafSize) {
            reason = "RAF is longer than " + std::to_string(TMemDataset::RafSize) +
                     " bytes: " + Quoted(value);
        } else {
            shelf = value.toString().toStdString();
        }
        if (!reason.empty())
            refused.push_back({0, {CountBookFileName, reason, "{\"RAF\":" + Quoted(value) + "}"}});
    }
    TStatement rows(file_, ReadSql);
    rows.Exec();
    qint64 lastSeq = 0;
    while (rows.Next()) {
        const qint64 rowId = rows.Value(0).toLongLong();
        const TRawEntry raw{rows.Value(1), rows.Value(2), rows.Value(3), rows.Value(4),
                            rows.Value(5)};
        TCheckedEntry checked = CheckEntry(raw);
        const QVariant stamp = rows.Value(6);
        if (checked.Row && stamp.typeId() != QMetaType::LongLong) {
            checked.Row.reset();
            checked.Reason = "STAMP is not an integer: " + Quoted(stamp);
        }
        lastSeq = std::max(lastSeq, rows.Value(7).toLongLong());
        if (checked.Row) {
            rx.Append(*checked.Row);
            continue;
        }
        refused.push_back(
            {rowId,
             {CountBookFileName, checked.Reason,
              "{\"SKOD\":" + Quoted(raw.SKOD) + ",\"BARKOD1\":" + Quoted(raw.BARKOD1) +
                  ",\"MIKTAR\":" + Quoted(raw.MIKTAR) + ",\"RAF\":" + Quoted(raw.RAF) +
                  ",\"DURUM\":" + Quoted(raw.DURUM) + ",\"STAMP\":" + Quoted(stamp) +
                  ",\"SEQ\":" + Quoted(rows.Value(7)) + "}"}});
    }
    rows.Finish();

    clock_ = Clock();
    const TBookClock clock = Advance(clock_, wall);
    {
        // What was refused moves out of RX at once, so that no count of the
        // same pair can overwrite it before the .bad file took it.
        TWriteTransaction transaction(file_);
        TStatement keep(file_, "INSERT INTO REFUSED (SOURCE,REASON,TEXT) VALUES (:S,:R,:T)");
        TStatement remove(file_, "DELETE FROM RX WHERE rowid=:ID");
        for (const auto& [rowId, entry] : refused) {
            keep.Bind("S", SqlText(entry.Source))
                .Bind("R", SqlText(entry.Reason))
                .Bind("T", SqlText(entry.Text))
                .Exec();
            if (rowId == 0)
                file_.Exec("DELETE FROM STATE WHERE KEY='RAF'");
            else
                remove.Bind("ID", rowId).Exec();
        }
        SaveClock(clock);
        if (days_ > 0)
            TStatement(file_, "DELETE FROM SERI WHERE ZAMAN < :OLDEST")
                .Bind("OLDEST", Oldest(clock))
                .Exec();
        transaction.Commit();
    }
    clock_ = clock;
    rx_ = std::move(rx);
    shelf_ = std::move(shelf);
    nextSeq_ = lastSeq + 1;
    TakeOldSerialMemory(wall);
    KeepRefused(read);
}

// The .bad file takes the refused entries; those it took leave the book.
void TCountBook::KeepRefused(TBookRead& read) {
    std::vector<qint64> kept;
    TStatement all(file_, "SELECT ID,SOURCE,REASON,TEXT FROM REFUSED ORDER BY ID");
    all.Exec();
    while (all.Next()) {
        TRefusedEntry entry{all.Value(1).toString().toStdString(),
                            all.Value(2).toString().toStdString(),
                            all.Value(3).toString().toStdString()};
        if (KeepBadEntry(badPath_, entry.Source, entry.Reason, entry.Text))
            kept.push_back(all.Value(0).toLongLong());
        read.Refused.push_back(std::move(entry));
    }
    all.Finish();
    if (kept.empty())
        return;
    try {
        TWriteTransaction transaction(file_);
        TStatement remove(file_, "DELETE FROM REFUSED WHERE ID=:ID");
        for (qint64 id : kept)
            remove.Bind("ID", id).Exec();
        transaction.Commit();
        read.KeptAside = kept.size();
    } catch (const TDatabaseError&) {
        // Kept aside again at the next start: a line too many in the .bad file, none lost.
    }
}

void TCountBook::TakeOldSerialMemory(long long wall) {
    const std::string oldPath = dir_ + OldSerialMemoryFileName;
    if (!QFile::exists(QString::fromStdString(oldPath)))
        return;
    std::vector<std::array<QVariant, 4>> boxes;
    try {
        TSqliteFile old("old-serials");
        old.OpenReadOnly(oldPath);
        TStatement read(old, "SELECT GTIN,SERINO,RAF,ZAMAN FROM SERI");
        read.Exec();
        while (read.Next())
            boxes.push_back({read.Value(0), read.Value(1), read.Value(2), read.Value(3)});
    } catch (const TDatabaseError& e) {
        // Busy or unreadable: taken at a later start. Damaged: kept aside.
        if (e.FileDamaged() || std::string(e.what()).find("no such table") != std::string::npos)
            SetAside(oldPath);
        return;
    }
    {
        TWriteTransaction transaction(file_);
        TStatement remember(file_, "INSERT OR IGNORE INTO SERI (GTIN,SERINO,RAF,ZAMAN) "
                                   "VALUES (:GTIN,:SERINO,:RAF,:ZAMAN)");
        for (const auto& box : boxes) {
            // Times by the wall clock; one in the future counts as now.
            const long long age = std::max(0LL, wall - box[3].toLongLong());
            remember.Bind("GTIN", box[0])
                .Bind("SERINO", box[1])
                .Bind("RAF", box[2])
                .Bind("ZAMAN", clock_.Now - age)
                .Exec();
        }
        transaction.Commit();
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(QString::fromStdString(oldPath + suffix));
}

TBookClock TCountBook::Clock() {
    return {Value(file_, "CLOCK").toLongLong(), Value(file_, "WALL").toLongLong()};
}

void TCountBook::SaveClock(const TBookClock& clock) {
    SetValue(file_, "CLOCK", clock.Now);
    SetValue(file_, "WALL", clock.Wall);
}

long long TCountBook::Oldest(const TBookClock& clock) const {
    return clock.Now - days_ * SecondsPerDay;
}

void TCountBook::Require() const {
    if (!Loaded())
        throw TDatabaseError(unreadReason_);
}

std::optional<TRxRow> TCountBook::Row(int skod, const std::string& shelf) const {
    const std::string kept = CutUtf8(shelf, TMemDataset::RafSize);
    const std::vector<TRxRow>& rows = rx_.Rows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const TRxRow& r) { return r.SKOD == skod && r.RAF == kept; });
    if (row == rows.end())
        return std::nullopt;
    return *row;
}

void TCountBook::Upsert(const TRxRow& row, qint64 seq, qint64 stamp) {
    upsert_.Bind("SKOD", row.SKOD)
        .Bind("RAF", SqlText(row.RAF))
        .Bind("BARKOD1", SqlText(row.BARKOD1))
        .Bind("MIKTAR", row.MIKTAR)
        .Bind("DURUM", row.DURUM ? QVariant(*row.DURUM) : QVariant())
        .Bind("SEQ", seq)
        .Bind("STAMP", stamp)
        .Exec();
}

void TCountBook::Save(const TRxRow& row, const std::optional<TBox>& box, long long wall) {
    Require();
    const TBookClock clock = Advance(clock_, wall);
    {
        TWriteTransaction transaction(file_);
        // A new row takes the next place in the order; an existing one keeps its own.
        Upsert(row, nextSeq_, NowMs());
        if (box && days_ > 0)
            TStatement(file_, "INSERT OR REPLACE INTO SERI (GTIN,SERINO,RAF,ZAMAN) "
                              "VALUES (:GTIN,:SERINO,:RAF,:ZAMAN)")
                .Bind("GTIN", SqlText(box->Gtin))
                .Bind("SERINO", SqlText(box->SeriNo))
                .Bind("RAF", SqlText(row.RAF))
                .Bind("ZAMAN", clock.Now)
                .Exec();
        SaveClock(clock);
        transaction.Commit();
    }
    clock_ = clock;
    ++nextSeq_;
    if (rx_.Locate(row.SKOD, row.RAF))
        rx_.Post(row);
    else
        rx_.Append(row);
}

void TCountBook::Remove(int skod, const std::string& shown, long long wall) {
    Require();
    const std::string shelf = CutUtf8(shown, TMemDataset::RafSize);
    const TBookClock clock = Advance(clock_, wall);
    {
        TWriteTransaction transaction(file_);
        TStatement(file_, "DELETE FROM RX WHERE SKOD=:SKOD AND RAF=:RAF")
            .Bind("SKOD", skod)
            .Bind("RAF", SqlText(shelf))
            .Exec();
        SaveClock(clock);
        transaction.Commit();
    }
    clock_ = clock;
    rx_.Remove(skod, shelf);
}

void TCountBook::Merge(const std::vector<TRxRow>& rows, long long wall) {
    Require();
    const TBookClock clock = Advance(clock_, wall);
    TMemDataset after = rx_;
    qint64 seq = nextSeq_;
    {
        TWriteTransaction transaction(file_);
        for (const TRxRow& row : rows) {
            Upsert(row, seq++, NowMs());
            if (after.Locate(row.SKOD, row.RAF))
                after.Post(row);
            else
                after.Append(row);
        }
        SaveClock(clock);
        transaction.Commit();
    }
    clock_ = clock;
    nextSeq_ = seq;
    rx_ = std::move(after);
}

qint64 TCountBook::NewestStamp(int skod, const std::string& raf) {
    Require();
    TStatement newest(file_, "SELECT MAX(STAMP) FROM (SELECT STAMP FROM RX WHERE SKOD=:SKOD1 "
                             "AND RAF=:RAF1 UNION ALL SELECT STAMP FROM WRITTEN WHERE "
                             "SKOD=:SKOD2 AND RAF=:RAF2)");
    newest.Bind("SKOD1", skod)
        .Bind("RAF1", SqlText(raf))
        .Bind("SKOD2", skod)
        .Bind("RAF2", SqlText(raf))
        .Exec();
    const qint64 stamp = newest.Next() ? newest.Value(0).toLongLong() : 0;
    newest.Finish();
    return stamp;
}

void TCountBook::ForgetWritten() {
    Require();
    file_.Exec("DELETE FROM WRITTEN");
}

std::optional<std::string> TCountBook::BoxShelf(const TBox& box) {
    if (days_ <= 0 || !Loaded())
        return std::nullopt;
    TStatement find(file_, "SELECT RAF FROM SERI WHERE GTIN=:GTIN AND SERINO=:SERINO "
                           "AND ZAMAN >= :OLDEST");
    find.Bind("GTIN", SqlText(box.Gtin))
        .Bind("SERINO", SqlText(box.SeriNo))
        .Bind("OLDEST", Oldest(clock_))
        .Exec();
    std::optional<std::string> shelf;
    if (find.Next())
        shelf = find.Value(0).toString().toStdString();
    find.Finish();
    return shelf;
}

TStoreWrite TCountBook::ChangeShelf(TSqliteFile& SDB, const std::string& shelf, long long wall,
                                    bool keep) {
    return WriteAndRecord(SDB, shelf, wall, keep);
}

TStoreWrite TCountBook::WriteRows(TSqliteFile& SDB, long long wall) {
    return WriteAndRecord(SDB, std::nullopt, wall, false);
}

// Shelf: the shelf that becomes current; none at a close, which empties the
// shelf once every row is written (the next start begins afresh).
TStoreWrite TCountBook::WriteAndRecord(TSqliteFile& SDB, const std::optional<std::string>& shelf,
                                       long long wall, bool keep) {
    Require();
    TStoreWrite write;
    const std::vector<TRxRow>& rows = rx_.Rows();
    if (std::any_of(rows.begin(), rows.end(),
                    [](const TRxRow& row) { return row.DURUM.value_or(0) != 1; }))
        write = StoreRobotRows(SDB, rows);
    TMemDataset after = rx_;
    for (std::size_t i : write.Written)
        after.MarkWritten(i);
    if (!keep)
        after.PurgeWritten();
    const std::string current = shelf ? *shelf : after.RecordCount() > 0 ? shelf_ : std::string();
    const TBookClock clock = Advance(clock_, wall);
    {
        TWriteTransaction transaction(file_);
        TStatement mark(file_, keep ? "UPDATE RX SET DURUM=1 WHERE SKOD=:SKOD AND RAF=:RAF"
                                    : "DELETE FROM RX WHERE SKOD=:SKOD AND RAF=:RAF");
        TStatement written(file_, WrittenSql);
        const qint64 now = NowMs();
        for (std::size_t i : write.Written) {
            const TRxRow& row = rows[i];
            mark.Bind("SKOD", row.SKOD).Bind("RAF", SqlText(row.RAF)).Exec();
            written.Bind("SKOD", row.SKOD).Bind("RAF", SqlText(row.RAF)).Bind("STAMP", now).Exec();
        }
        SetValue(file_, "RAF", SqlText(current));
        // Opened afresh, the shelf's rows replace the stored ones: its boxes count again.
        if (shelf && !keep && days_ > 0)
            TStatement(file_, "DELETE FROM SERI WHERE RAF=:RAF")
                .Bind("RAF", SqlText(*shelf))
                .Exec();
        SaveClock(clock);
        transaction.Commit();
    }
    clock_ = clock;
    rx_ = std::move(after);
    shelf_ = current;
    if (!write.Written.empty())
        ++storeWrites_;
    return write;
}

std::string TCountBook::EnsureOnDisk(long long wall) {
    if (!Loaded())
        return {};
    if (QFileInfo(QString::fromStdString(path_)).isFile())
        return {};
    // Deleted while open: what it holds is nowhere a start would look.
    try {
        file_.Close();
        OpenFile();
        const TBookClock clock = Advance(clock_, wall);
        TWriteTransaction transaction(file_);
        qint64 seq = 1;
        for (const TRxRow& row : rx_.Rows())
            Upsert(row, seq++, NowMs());
        SetValue(file_, "RAF", SqlText(shelf_));
        SaveClock(clock);
        transaction.Commit();
        nextSeq_ = seq;
        clock_ = clock;
        return {};
    } catch (const TDatabaseError& e) {
        return e.what();
    }
}

std::vector<TRxRow> TCountBook::FileRows() {
    file_.EnsureOpen();
    std::vector<TRxRow> rows;
    TStatement read(file_, ReadSql);
    read.Exec();
    while (read.Next()) {
        TRxRow row{read.Value(1).toInt(),
                   read.Value(2).toString().toStdString(),
                   read.Value(3).toDouble(),
                   read.Value(4).toString().toStdString(),
                   {}};
        if (!read.Value(5).isNull())
            row.DURUM = static_cast<std::int16_t>(read.Value(5).toInt());
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TCountBook::SetAside(const std::string& path) {
    const std::string aside =
        path + "." + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString() +
        ".bad";
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return {};
    for (const char* suffix : {"-wal", "-shm"})
        std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
}

} // namespace kovrin
