// Shelf write: the rows counted on a shelf (RX, 100 rows) written into the local
// store by StoreRobotRows, as a shelf scan writes them, into a store made by
// CreateLocalStore and opened as the program opens it (WAL, synchronous=FULL,
// busy timeout). Against it, in the same run: a bare write of the same rows in
// one transaction with plain Qt Sql (one prepared INSERT) on an identical file
// with the same journal mode, sync setting and busy timeout.
//
//   bench_shelf_write [RUNS]     (default 300)
//
// Each run writes a new shelf (100 new rows) into both files; the two take
// turns at going first. Both files lie in the same temporary directory.
//
// Beside them, the whole shelf change as the window makes it: the book's
// ChangeShelf, the same StoreRobotRows into a third store, then the book's
// commit of the new shelf (the rows just written leave it), a second durable
// commit.

#include "bench_main.h"
#include "bench_stats.h"
#include "store/count_book.h"
#include "store/local_store.h"
#include "store/robot_store.h"
#include "store/sqlite_file.h"
#include "store/store_init.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

constexpr int kShelfRows = 100;
constexpr int kWarmUpRuns = 10;
constexpr double kRatioGoal = 2.0;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::vector<TRxRow> ShelfRows(int shelf) {
    char raf[16];
    std::snprintf(raf, sizeof raf, "RAF%05d", shelf);
    std::vector<TRxRow> rows;
    for (int i = 1; i <= kShelfRows; ++i) {
        char barkod[16];
        std::snprintf(barkod, sizeof barkod, "869%010d", i);
        rows.push_back({i, barkod, static_cast<double>(1 + (i + shelf) % 12), raf, {}});
    }
    return rows;
}

// The same rows in one transaction through plain Qt Sql.
class TBareWriter {
  public:
    explicit TBareWriter(const std::string& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
        db_.setDatabaseName(QString::fromStdString(path));
        if (!db_.open())
            Fail("bare open: " + db_.lastError().text().toStdString());
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
    }
    ~TBareWriter() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }

    void Write(const std::vector<TRxRow>& rows) {
        if (!db_.transaction())
            Fail("bare begin: " + db_.lastError().text().toStdString());
        QSqlQuery insert(db_);
        insert.prepare(QStringLiteral("INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                                      "VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR,0)"));
        for (const TRxRow& row : rows) {
            insert.bindValue(QStringLiteral(":BARKOD1"), QString::fromStdString(row.BARKOD1));
            insert.bindValue(QStringLiteral(":SKOD"), row.SKOD);
            insert.bindValue(QStringLiteral(":RAF"), QString::fromStdString(row.RAF));
            insert.bindValue(QStringLiteral(":MIKTAR"), row.MIKTAR);
            if (!insert.exec())
                Fail("bare insert: " + insert.lastError().text().toStdString());
        }
        if (!db_.commit())
            Fail("bare commit: " + db_.lastError().text().toStdString());
    }

    std::string Pragma(const char* name) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !q.next())
            Fail(std::string("bare pragma ") + name);
        return q.value(0).toString().toStdString();
    }

  private:
    static constexpr const char* kName = "bench-bare-writer";
    void Exec(const char* sql) {
        QSqlQuery q(db_);
        if (!q.exec(QString::fromLatin1(sql)))
            Fail(std::string("bare ") + sql + ": " + q.lastError().text().toStdString());
    }
    QSqlDatabase db_;
};

std::string Pragma(TSqliteFile& file, const char* name) {
    QSqlQuery q(file.Db());
    if (!q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !q.next())
        Fail(std::string("program pragma ") + name);
    return q.value(0).toString().toStdString();
}

struct TTimes {
    std::vector<double> Wall, Cpu; // ms
    void Add(const TStopwatch& watch) {
        Wall.push_back(watch.WallSeconds() * 1000);
        Cpu.push_back(watch.CpuSeconds() * 1000);
    }
};

int Run(int runs) {
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail("no temporary directory");
    const std::string programPath = dir.filePath(QStringLiteral("program.s3db")).toStdString();
    const std::string barePath = dir.filePath(QStringLiteral("bare.s3db")).toStdString();
    CreateLocalStore(programPath);
    CreateLocalStore(barePath);
    TSqliteFile sdb("sdb");
    OpenLocalStore(sdb, programPath);
    if (!sdb.IsOpen())
        Fail("the program's store did not open");
    TBareWriter bare(barePath);
    const std::string changePath = dir.filePath(QStringLiteral("change.s3db")).toStdString();
    CreateLocalStore(changePath);
    TSqliteFile changeStore("change");
    OpenLocalStore(changeStore, changePath);
    QTemporaryDir bookDir;
    TCountBook book;
    book.Configure(bookDir.path().toStdString() + "/", 7);
    book.Read(1);
    if (!book.Loaded())
        Fail("the book did not open: " + book.UnreadReason());

    TTimes program, bareTimes, change;
    for (int run = 0; run < kWarmUpRuns + runs; ++run) {
        const std::vector<TRxRow> rows = ShelfRows(run);
        const bool timed = run >= kWarmUpRuns;
        const auto programWrite = [&] {
            const TStopwatch watch;
            if (StoreRobotRows(sdb, rows).Written.size() != rows.size())
                Fail("StoreRobotRows failed");
            if (timed)
                program.Add(watch);
        };
        const auto bareWrite = [&] {
            const TStopwatch watch;
            bare.Write(rows);
            if (timed)
                bareTimes.Add(watch);
        };
        // The shelf's rows counted into the book beforehand, untimed.
        book.Merge(rows, 1);
        const auto shelfChange = [&] {
            const TStopwatch watch;
            if (!book.ChangeShelf(changeStore, "NEXT", 1).Refused.empty() ||
                book.RX().RecordCount() != 0)
                Fail("the shelf change did not write every row");
            if (timed)
                change.Add(watch);
        };
        if (run % 2 == 0) {
            programWrite();
            bareWrite();
        } else {
            bareWrite();
            programWrite();
        }
        shelfChange();
    }
    if (CountUnsent(sdb) != (kWarmUpRuns + runs) * kShelfRows)
        Fail("the program's store does not hold every row");

    const TSummary p = Summarize(program.Wall), b = Summarize(bareTimes.Wall);
    const TSummary pc = Summarize(program.Cpu), bc = Summarize(bareTimes.Cpu);
    std::printf("shelf write: %d rows of RX into the local store, %d timed runs (after %d\n"
                "  warm-up runs), a new shelf each run, the two writers taking turns\n"
                "  program: StoreRobotRows (a lookup, a savepoint and an insert per row, one\n"
                "           transaction) on the store opened by OpenLocalStore\n"
                "  bare:    one prepared QSqlQuery INSERT per row in one transaction\n"
                "  files: %s; journal_mode %s / %s, synchronous %s / %s (program / bare)\n"
                "  cpu: processor time of this process during the write\n",
                kShelfRows, runs, kWarmUpRuns, dir.path().toStdString().c_str(),
                Pragma(sdb, "journal_mode").c_str(), bare.Pragma("journal_mode").c_str(),
                Pragma(sdb, "synchronous").c_str(), bare.Pragma("synchronous").c_str());
    TTable table({"writer", "median ms", "p99 ms", "cpu median ms"});
    table.Add({"program", Fixed(p.Median, 2), Fixed(p.P99, 2), Fixed(pc.Median, 2)});
    table.Add({"bare", Fixed(b.Median, 2), Fixed(b.P99, 2), Fixed(bc.Median, 2)});
    table.Add({"ratio", Fixed(p.Median / b.Median, 2), Fixed(p.P99 / b.P99, 2),
               Fixed(pc.Median / bc.Median, 2)});
    const TSummary c = Summarize(change.Wall), cc = Summarize(change.Cpu);
    table.Add({"shelf change", Fixed(c.Median, 2), Fixed(c.P99, 2), Fixed(cc.Median, 2)});
    table.Print();
    std::printf("shelf change: the book's ChangeShelf (StoreRobotRows, then the book's commit\n"
                "  of the new shelf), the whole durable work of a shelf code in the window\n");
    std::printf("goal shelf write median <= %.0fx the bare write: %s\n", kRatioGoal,
                Verdict(p.Median / b.Median <= kRatioGoal).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[RUNS]", {{300}},
                        [](const std::vector<int>& n) { return Run(n[0]); });
}
