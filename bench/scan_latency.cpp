// Scan latency on a host database of 1,000,000 products: the key events of a
// code plus Enter delivered to the real main window, until the product is
// shown and counted in RX, against a bare prepared QSqlQuery of the same
// lookup on the same database in the same process.
//
//   QT_QPA_PLATFORM=offscreen bench_scan_latency [COUNT [DURABLE]]
//
// COUNT product scans of each kind (default 2000; 0 leaves them out): linear
// barcodes, then Karekod strings of the same products. The key handler runs
// synchronously, so the time of one scan is the time the delivery of its key
// events takes.
//
// DURABLE scans (default 2000; 0 leaves them out) time the count's durable
// commit on the demo host database: the window with its program directory on
// this machine's disk, the same window on a tmpfs (/dev/shm: the commit costs
// no sync, which stands for the scan without a durable count), and one bare
// SQLite commit of one row with the same journal settings (WAL,
// synchronous=FULL) on the same disk.

#include "bench_main.h"
#include "bench_stats.h"
#include "million_db.h"
#include "store/store_init.h"
#include "support/firebird.h"
#include "support/keys.h"
#include "support/window_fixture.h"
#include "ui/application.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

constexpr const char* LookupSql = "SELECT SKOD,BARKOD1,STOKADI FROM V_STOK\nWHERE BARKOD=:BARKOD\n";
// A shelf holds this many products before the next shelf is scanned, so RX
// holds 0 to 99 rows while products are timed.
constexpr int ProductsPerShelf = 100;
constexpr int WarmUpScans = 50;

struct TCode {
    int Skod = 0;
    std::string Barcode;
};

// Distinct generated products in random order (fixed seed: every run scans the same).
std::vector<TCode> PickCodes(int count) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> skod(FirstMillionSkod, LastMillionSkod);
    std::vector<int> picked;
    while (static_cast<int>(picked.size()) < count) {
        const int k = skod(random);
        if (std::find(picked.begin(), picked.end(), k) == picked.end())
            picked.push_back(k);
    }
    std::vector<TCode> codes;
    for (int k : picked)
        codes.push_back({k, MillionBarcode(k)});
    return codes;
}

// A Karekod of the layout 01-21-17-10 for Barcode, with a serial of its own.
std::string Karekod(const std::string& barcode, int serial) {
    char serialText[16];
    std::snprintf(serialText, sizeof serialText, "SN%08d", serial);
    return "010" + barcode + "21" + serialText + "\x1d" + "17" + "280331" + "10" + "LOT24A";
}

// The lookup as plain Qt code: its own connection with one open transaction,
// the statement prepared once.
class TBareLookup {
  public:
    explicit TBareLookup(const std::string& path) : connection_(path) {
        if (!connection_.Open())
            throw std::runtime_error("bare connection: " +
                                     connection_.Db().lastError().text().toStdString());
        connection_.Db().transaction();
        query_.emplace(connection_.Db());
        query_->setForwardOnly(true);
        if (!query_->prepare(QString::fromLatin1(LookupSql)))
            throw std::runtime_error("bare prepare: " + query_->lastError().text().toStdString());
    }

    // Stock number of the product with Barcode, 0 when there is none.
    int Find(const std::string& barcode) {
        query_->bindValue(QStringLiteral(":BARKOD"), QString::fromStdString(barcode));
        if (!query_->exec())
            throw std::runtime_error("bare lookup: " + query_->lastError().text().toStdString());
        int skod = 0;
        if (query_->next()) {
            skod = query_->value(0).toInt();
            name_ = query_->value(2).toString();
            barkod1_ = query_->value(1).toString();
        }
        query_->finish();
        return skod;
    }

  private:
    test::FirebirdConnection connection_;
    std::optional<QSqlQuery> query_;
    QString barkod1_, name_;
};

class TBench {
  public:
    TBench(TFrmMain& window, TBareLookup& bare) : window_(window), bare_(bare) {}

    // Scans a new shelf: the rows of the last one go into the local store.
    void NextShelf() {
        char code[32];
        std::snprintf(code, sizeof code, "@RAF%04d", ++shelves_);
        const auto start = Clock::now();
        test::TypeScan(&window_, code);
        shelfMs_.push_back(Ms(start, Clock::now()));
        if (!window_.RX().Rows().empty())
            Fail(std::string("RX not written at shelf ") + code);
    }

    // One scan of Code through the window; the product must be shown and counted.
    void WindowScan(const std::string& scan, const TCode& code, bool timed) {
        const auto start = Clock::now();
        test::TypeScan(&window_, scan, false);
        const auto typed = Clock::now();
        test::PressEnter(&window_);
        const auto delivered = Clock::now();
        QApplication::processEvents(); // the repaint of the changed labels
        const auto painted = Clock::now();
        const auto& rows = window_.RX().Rows();
        if (window_.Screen().LBARKOD != code.Barcode || window_.Screen().LSTOKADITag != code.Skod ||
            rows.empty() || rows.back().SKOD != code.Skod || rows.back().MIKTAR != 1)
            Fail("window scan of " + code.Barcode + " did not count SKOD " +
                 std::to_string(code.Skod) + " (shown: " + window_.Screen().LBARKOD + ")");
        if (timed) {
            windowMs_.push_back(Ms(start, delivered));
            enterMs_.push_back(Ms(typed, delivered));
            paintedMs_.push_back(Ms(start, painted));
        }
    }

    void BareScan(const TCode& code, bool timed) {
        const auto start = Clock::now();
        const int skod = bare_.Find(code.Barcode);
        const auto done = Clock::now();
        if (skod != code.Skod)
            Fail("bare lookup of " + code.Barcode + " gave SKOD " + std::to_string(skod));
        if (timed)
            bareMs_.push_back(Ms(start, done));
    }

    // Times every code through both contenders, taking turns at going first so
    // that neither always meets pages the other has just read.
    void Measure(const std::vector<TCode>& codes, bool karekod) {
        windowMs_.clear();
        enterMs_.clear();
        paintedMs_.clear();
        bareMs_.clear();
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (i % ProductsPerShelf == 0)
                NextShelf();
            const std::string scan =
                karekod ? Karekod(codes[i].Barcode, static_cast<int>(i)) : codes[i].Barcode;
            if (i % 2 == 0) {
                WindowScan(scan, codes[i], true);
                BareScan(codes[i], true);
            } else {
                BareScan(codes[i], true);
                WindowScan(scan, codes[i], true);
            }
        }
    }

    TSummary Window() const { return Summarize(windowMs_); }
    TSummary Enter() const { return Summarize(enterMs_); }
    TSummary Painted() const { return Summarize(paintedMs_); }
    TSummary Bare() const { return Summarize(bareMs_); }
    TSummary Shelf() const { return Summarize(shelfMs_); }

  private:
    [[noreturn]] static void Fail(const std::string& what) { throw std::runtime_error(what); }

    TFrmMain& window_;
    TBareLookup& bare_;
    int shelves_ = 0;
    std::vector<double> windowMs_, enterMs_, paintedMs_, bareMs_, shelfMs_;
};

struct TResult {
    std::string Kind;
    TSummary Window, Enter, Painted, Bare;
};

int Run(int count) {
    const std::string source = MillionHostDatabase();
    test::TestProgram::Options options;
    options.hostDatabase = source;
    test::TestProgram program(options);
    // Lookups on the server are measured here: a catalogue refresh of the million
    // products running beside them would hold each lookup up by one of its steps.
    program.Dir.Write("config.ini", "[config]\nprgyol=" + program.HostDir() +
                                        "\nbayrac=@\n[catalogue]\nmax_age_hours=0\n");
    auto window = program.Start();
    // A synchronisation tick in the middle would be timed as a scan.
    window->Timer1.stop();
    TBareLookup bare(program.DatabasePath());
    TBench bench(*window, bare);

    const std::vector<TCode> all = PickCodes(count + WarmUpScans);
    const std::vector<TCode> warmUp(all.begin(), all.begin() + WarmUpScans);
    const std::vector<TCode> codes(all.begin() + WarmUpScans, all.end());

    // Warm up both paths and bring the pages of every timed code into the caches once.
    bench.NextShelf();
    for (const TCode& code : warmUp) {
        bench.WindowScan(code.Barcode, code, false);
        bench.BareScan(code, false);
    }
    for (const TCode& code : codes)
        bench.BareScan(code, false);

    std::vector<TResult> results;
    bench.Measure(codes, false);
    results.push_back({"linear", bench.Window(), bench.Enter(), bench.Painted(), bench.Bare()});
    bench.Measure(codes, true);
    results.push_back({"karekod", bench.Window(), bench.Enter(), bench.Painted(), bench.Bare()});
    bench.NextShelf();

    std::printf(
        "scan latency: host database of 1,000,000 products, %d timed scans per kind\n"
        "  window: key events of the code + Enter through the application object to the\n"
        "          real main window (synchronous delivery), product shown and counted in RX\n"
        "  bare:   prepared QSqlQuery of the same lookup (exec, next, read the values) on\n"
        "          its own connection to the same database; Karekod: the derived barcode\n"
        "  RX holds 0..99 rows: a new shelf is scanned before every %d products; those\n"
        "  shelf scans (RX written into the local store) are not in the product times\n",
        count, ProductsPerShelf);
    TTable table({"kind", "window med ms", "window p99 ms", "bare med ms", "bare p99 ms", "ratio"});
    for (const TResult& r : results)
        table.Add({r.Kind, Fixed(r.Window.Median, 3), Fixed(r.Window.P99, 3),
                   Fixed(r.Bare.Median, 3), Fixed(r.Bare.P99, 3),
                   Fixed(r.Window.Median / r.Bare.Median, 2)});
    table.Print();
    std::printf("window time in parts: typing = the code's key events, gathered in the input\n"
                "  line; Enter = its handler (parse, lookup, show, count); +repaint = the whole\n"
                "  scan followed by the repaint of the changed labels\n");
    TTable parts({"kind", "typing med ms", "Enter med ms", "Enter/bare", "+repaint med ms"});
    for (const TResult& r : results)
        parts.Add({r.Kind, Fixed(r.Window.Median - r.Enter.Median, 3), Fixed(r.Enter.Median, 3),
                   Fixed(r.Enter.Median / r.Bare.Median, 2), Fixed(r.Painted.Median, 3)});
    parts.Print();
    const TSummary shelf = bench.Shelf();
    std::printf("shelf scan writing up to %d RX rows into the local store: median %s ms\n",
                ProductsPerShelf, Fixed(shelf.Median, 1).c_str());
    for (const TResult& r : results) {
        const double ratio = r.Window.Median / r.Bare.Median;
        std::printf("goal %s window/bare median ratio <= 1.2: %s\n", r.Kind.c_str(),
                    Verdict(ratio <= 1.2).c_str());
        std::printf("goal %s window p99 < 10 ms: %s\n", r.Kind.c_str(),
                    Verdict(r.Window.P99 < 10).c_str());
    }
    return 0;
}

// The demo products the durable scans count, and the shelf length.
const char* const DemoProducts[] = {test::ParasetamolBarcode, test::AmoksisilinBarcode,
                                    test::IbuprofenBarcode, "8699717013483", "8699788013856"};
constexpr int DurableScansPerShelf = 20;

// One row committed on its own in a file with the journal's settings: the
// least a durable count can cost on this disk.
class TBareCommit {
  public:
    explicit TBareCommit(const std::string& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setDatabaseName(QString::fromStdString(path));
        if (!db_.open())
            throw std::runtime_error("bare commit open: " + db_.lastError().text().toStdString());
        for (const char* sql :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
              "CREATE TABLE RX (SKOD INTEGER NOT NULL, RAF TEXT NOT NULL, MIKTAR REAL, "
              "PRIMARY KEY (SKOD, RAF))"}) {
            QSqlQuery q(db_);
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error("bare commit: " + q.lastError().text().toStdString());
        }
        upsert_.emplace(db_);
        upsert_->prepare(QStringLiteral("INSERT INTO RX (SKOD,RAF,MIKTAR) VALUES (:SKOD,'A',1) "
                                        "ON CONFLICT (SKOD,RAF) DO UPDATE SET MIKTAR=MIKTAR+1"));
    }
    ~TBareCommit() {
        upsert_.reset();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    double Commit(int skod) {
        const auto start = Clock::now();
        upsert_->bindValue(QStringLiteral(":SKOD"), skod);
        if (!upsert_->exec())
            throw std::runtime_error("bare commit: " + upsert_->lastError().text().toStdString());
        return Ms(start, Clock::now());
    }

  private:
    static constexpr const char* kName = "bench-bare-commit";
    QSqlDatabase db_;
    std::optional<QSqlQuery> upsert_;
};

// The window on the program directory Home (config.ini and the store made
// there), the demo host database of Program.
std::unique_ptr<TFrmMain> DemoWindow(const test::TestProgram& program, const std::string& home) {
    QDir().mkpath(QString::fromStdString(home));
    TempProgramDir::WriteFile(home + "config.ini",
                              "[config]\nprgyol=" + program.HostDir() +
                                  "\nbayrac=@\n[catalogue]\nmax_age_hours=0\n");
    CreateLocalStore(home + "VEvevDB.s3db");
    auto window = std::make_unique<TFrmMain>(home);
    window->show();
    window->activateWindow();
    window->Timer1.stop();
    return window;
}

// Durable product scans through Window: the product shown and its count in RX
// and in the journal. The shelf scans between them are not timed.
std::vector<double> DurableScans(TFrmMain& window, int count) {
    std::vector<double> ms;
    int shelves = 0;
    for (int i = 0; i < count; ++i) {
        if (i % DurableScansPerShelf == 0)
            test::TypeScan(&window, "@D" + std::to_string(++shelves));
        const std::string code = DemoProducts[i % std::size(DemoProducts)];
        const auto start = Clock::now();
        test::TypeScan(&window, code);
        ms.push_back(Ms(start, Clock::now()));
        if (window.Screen().LBARKOD != code || window.RX().Rows().empty())
            throw std::runtime_error("durable scan of " + code +
                                     " was not counted (shown: " + window.Screen().LBARKOD + ")");
    }
    if (window.Book().FileRows().size() != window.RX().RecordCount())
        throw std::runtime_error("the journal does not hold RX");
    return ms;
}

int RunDurable(int count) {
    test::TestProgram program;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kovrin-bench-XXXXXX"));
    if (!shm.isValid())
        throw std::runtime_error("no directory on /dev/shm");
    auto disk = DemoWindow(program, program.Dir.Path() + "disk/");
    auto memory = DemoWindow(program, shm.path().toStdString() + "/");
    TBareCommit bare(program.Dir.Path() + "bare.s3db");
    // Warm-up: the lookups' pages and the statements.
    DurableScans(*disk, 40);
    DurableScans(*memory, 40);
    std::vector<double> bareMs;
    for (int i = 0; i < count; ++i)
        bareMs.push_back(bare.Commit(i % 5 + 1));
    const TSummary onDisk = Summarize(DurableScans(*disk, count));
    const TSummary onTmpfs = Summarize(DurableScans(*memory, count));
    const TSummary commit = Summarize(bareMs);
    std::printf(
        "durable count: %d product scans of the 5 demo products, a new shelf every %d\n"
        "  window, disk:  key events of the code + Enter, product shown, counted in RX and\n"
        "                 committed to the journal (one statement, WAL, synchronous=FULL)\n"
        "                 in %s\n"
        "  window, tmpfs: the same window with its program directory on /dev/shm, where\n"
        "                 the commit syncs nothing: the scan without a durable count\n"
        "  bare commit:   one prepared upsert of one row committed on its own, WAL,\n"
        "                 synchronous=FULL, on the same disk\n",
        count, DurableScansPerShelf, program.Dir.Path().c_str());
    TTable table({"kind", "median ms", "p99 ms"});
    table.Add({"window, disk", Fixed(onDisk.Median, 3), Fixed(onDisk.P99, 3)});
    table.Add({"window, tmpfs", Fixed(onTmpfs.Median, 3), Fixed(onTmpfs.P99, 3)});
    table.Add({"bare commit", Fixed(commit.Median, 3), Fixed(commit.P99, 3)});
    table.Print();
    std::printf("disk scan - tmpfs scan (the durable count's cost): median %s ms; bare commit "
                "median %s ms\n",
                Fixed(onDisk.Median - onTmpfs.Median, 3).c_str(), Fixed(commit.Median, 3).c_str());
    std::printf("goal durable scan median <= 2 ms: %s\n", Verdict(onDisk.Median <= 2).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[COUNT [DURABLE]]", {{2000, 0}, {2000, 0}},
                        [](const std::vector<int>& n) {
                            if (n[0] > 0 && Run(n[0]) != 0)
                                return 1;
                            return n[1] > 0 ? RunDurable(n[1]) : 0;
                        });
}
