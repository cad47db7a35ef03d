// The durable cost of a count: what a scan that counts a new Karekod box
// pays for its one synced commit of the book (the count and the box
// together). Two main windows of this process on two copies of the demo host
// database, one program directory on the disk and one on a tmpfs (where a
// sync costs nothing), are scanned the same new boxes, taking turns; the
// durable cost of a scan is the disk window's time less the tmpfs window's.
// Against it, in the same run: one bare synced SQLite commit of one row (WAL,
// synchronous=FULL) in a file on the same disk.
//
// Then the syncs each action makes, counted under the power-cut model of the
// tests (a VFS that counts every sync of a SQLite file): a count, a box, a
// plus, and a shelf code that writes its rows into the store.
//
//   QT_QPA_PLATFORM=offscreen bench_book_scan [COUNT]     (default 300 boxes)

#include "bench_main.h"
#include "bench_stats.h"
#include "program_window.h"
#include "support/keys.h"
#include "support/power_cut_vfs.h"
#include "support/window_fixture.h"
#include "ui/application.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

constexpr int WarmUpScans = 30;
constexpr int BoxesPerShelf = 100;
constexpr double MedianGoal = 1.2;
constexpr double P99Goal = 1.5;
constexpr const char* TmpfsDir = "/dev/shm";

std::string Box(int i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "BK%08d", i);
    return std::string("0108699514012375") + "21" + serial + "\x1d" + "1728033110LOT24A";
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// One row committed with a sync, as plainly as Qt Sql allows.
class TBareCommit {
  public:
    explicit TBareCommit(const std::string& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db_.setDatabaseName(QString::fromStdString(path));
        if (!db_.open())
            Fail("bare: " + db_.lastError().text().toStdString());
        QSqlQuery q(db_);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        q.exec(QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT)"));
        insert_ = QSqlQuery(db_);
        insert_.prepare(QStringLiteral("INSERT INTO T VALUES (?, ?)"));
    }
    double Commit(int i) {
        const auto start = Clock::now();
        db_.transaction();
        insert_.addBindValue(i);
        insert_.addBindValue(QStringLiteral("8699514012375"));
        if (!insert_.exec() || !db_.commit())
            Fail("bare commit failed");
        return Ms(start, Clock::now());
    }

  private:
    QSqlDatabase db_;
    QSqlQuery insert_;
};

// The syncs of one action on a window whose files use the counting VFS.
long SyncsOf(TFrmMain& window, const std::function<void()>& action) {
    const long before = test::PowerCutSyncs();
    action();
    QApplication::processEvents();
    (void)window;
    return test::PowerCutSyncs() - before;
}

int Run(int count) {
    QTemporaryDir bareDir;
    TBareCommit bare(bareDir.filePath(QStringLiteral("bare.s3db")).toStdString());
    TProgramWindow disk;
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", TmpfsDir);
    TProgramWindow tmpfs;
    if (tmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);

    std::vector<double> durable, bareTimes, diskTimes, tmpfsTimes;
    for (int i = 0; i < WarmUpScans + count; ++i) {
        if (i % BoxesPerShelf == 0) {
            const std::string shelf = "@RAF" + std::to_string(i / BoxesPerShelf);
            disk.Scan(shelf);
            tmpfs.Scan(shelf);
        }
        const std::string code = Box(i);
        double d = 0, t = 0, b = 0;
        switch (i % 3) {
        case 0:
            d = disk.Scan(code), t = tmpfs.Scan(code), b = bare.Commit(i);
            break;
        case 1:
            t = tmpfs.Scan(code), b = bare.Commit(i), d = disk.Scan(code);
            break;
        default:
            b = bare.Commit(i), d = disk.Scan(code), t = tmpfs.Scan(code);
            break;
        }
        if (disk.window->Screen().LBARKODNote.size() + tmpfs.window->Screen().LBARKODNote.size() >
            0)
            Fail("box " + code + " was refused");
        if (i < WarmUpScans)
            continue;
        diskTimes.push_back(d);
        tmpfsTimes.push_back(t);
        durable.push_back(d - t);
        bareTimes.push_back(b);
    }
    const TSummary c = Summarize(durable), b = Summarize(bareTimes);
    const TSummary ds = Summarize(diskTimes), ts = Summarize(tmpfsTimes);
    std::printf("book scan: a Karekod scan that counts a new box (key events + Enter to the real\n"
                "  main window, looked up on the embedded demo host, shown, counted and\n"
                "  remembered in one commit of the book), %d timed scans, in two windows of\n"
                "  this process taking turns: program directory on the disk and on a tmpfs\n"
                "  (%s); durable = disk - tmpfs, scan by scan\n"
                "  bare: one row INSERT and COMMIT, WAL, synchronous=FULL, on the same disk\n",
                count, TmpfsDir);
    TTable table({"what", "median ms", "p99 ms"});
    table.Add({"scan, disk", Fixed(ds.Median, 3), Fixed(ds.P99, 3)});
    table.Add({"scan, tmpfs", Fixed(ts.Median, 3), Fixed(ts.P99, 3)});
    table.Add({"durable cost", Fixed(c.Median, 3), Fixed(c.P99, 3)});
    table.Add({"bare synced commit", Fixed(b.Median, 3), Fixed(b.P99, 3)});
    table.Add({"ratio", Fixed(c.Median / b.Median, 2), Fixed(c.P99 / b.P99, 2)});
    table.Print();
    std::printf("goal durable cost median <= %.1fx the bare commit: %s\n", MedianGoal,
                Verdict(c.Median / b.Median <= MedianGoal).c_str());
    std::printf("goal durable cost p99 <= %.1fx the bare commit: %s\n", P99Goal,
                Verdict(c.P99 / b.P99 <= P99Goal).c_str());

    // Syncs, on a window started after the counting VFS.
    test::InstallPowerCutVfs(0);
    TProgramWindow counted;
    TFrmMain& w = *counted.window;
    counted.Scan("@S1");
    counted.Scan("8699532012746");
    TTable syncs({"action", "syncs"});
    syncs.Add(
        {"product counted", std::to_string(SyncsOf(w, [&] { counted.Scan("8699514012375"); }))});
    syncs.Add({"Karekod box counted", std::to_string(SyncsOf(w, [&] { counted.Scan(Box(1)); }))});
    syncs.Add({"plus",
               std::to_string(SyncsOf(w, [&] { QTest::mouseClick(w.BArttir, Qt::LeftButton); }))});
    syncs.Add({"first shelf code writing 2 rows (store + book)",
               std::to_string(SyncsOf(w, [&] { counted.Scan("@S2"); }))});
    counted.Scan("8699514012375");
    counted.Scan("8699532012746");
    syncs.Add({"next shelf code writing 2 rows (store + book)",
               std::to_string(SyncsOf(w, [&] { counted.Scan("@S3"); }))});
    syncs.Print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[COUNT]", {{300}},
                        [](const std::vector<int>& n) { return Run(n[0]); });
}
