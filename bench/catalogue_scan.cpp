// Scans answered by the product catalogue: the main window with a catalogue
// of 1,000,000 products, its Firebird network server closed, fed with the key
// events of a code plus Enter until the product is shown and counted in RX.
// Against it, in the same run: a bare prepared QSqlQuery of the catalogue's
// lookup on its own read-only connection to the same file.
//
//   QT_QPA_PLATFORM=offscreen bench_catalogue_scan [COUNT]    (default 2000)
//
// COUNT distinct generated products in random order (fixed seed). The
// catalogue (tools: million_db.h) is copied into the program directory and
// marked as refreshed now, so the window keeps it; the host database of the
// window is a small one on the server, which is stopped after the start.

#include "bench_main.h"
#include "bench_stats.h"
#include "million_db.h"
#include "relayed_program.h"
#include "support/keys.h"
#include "support/robot_rows.h"
#include "ui/application.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

constexpr double kP99GoalMs = 2;
constexpr int kWarmUpScans = 50;
constexpr int kProductsPerShelf = 100;
// The catalogue's own lookup, byte for byte.
constexpr const char* FindSql =
    "SELECT SKOD,BARKOD1,STOKADI FROM STOK WHERE BARKOD=:BARKOD ORDER BY rowid LIMIT 1";

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::vector<int> PickProducts(int count) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> skod(FirstMillionSkod, LastMillionSkod);
    std::vector<int> picked;
    while (static_cast<int>(picked.size()) < count) {
        const int k = skod(random);
        if (std::find(picked.begin(), picked.end(), k) == picked.end())
            picked.push_back(k);
    }
    return picked;
}

class TBareCatalogue {
  public:
    explicit TBareCatalogue(const std::string& path) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db_.setDatabaseName(QString::fromStdString(path));
        if (!db_.open())
            Fail("bare open: " + db_.lastError().text().toStdString());
        query_.emplace(db_);
        query_->setForwardOnly(true);
        if (!query_->prepare(QString::fromLatin1(FindSql)))
            Fail("bare prepare: " + query_->lastError().text().toStdString());
    }
    ~TBareCatalogue() {
        query_.reset();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    int Find(const std::string& barcode) {
        query_->bindValue(QStringLiteral(":BARKOD"), QString::fromStdString(barcode));
        if (!query_->exec())
            Fail("bare lookup: " + query_->lastError().text().toStdString());
        int skod = 0;
        if (query_->next()) {
            skod = query_->value(0).toInt();
            barkod1_ = query_->value(1).toString().toStdString();
            name_ = query_->value(2).toString().toStdString();
        }
        query_->finish();
        return skod;
    }

  private:
    static constexpr const char* kName = "bench-bare-catalogue";
    QSqlDatabase db_;
    std::optional<QSqlQuery> query_;
    std::string barkod1_, name_;
};

int Run(int count) {
    const std::string kept = MillionCatalogue();
    test::FirebirdServer server;
    server.Start();
    TRelayedProgram program(server, "");
    const std::string catalogue = program.Home() + CatalogueFileName;
    std::filesystem::copy_file(kept, catalogue);
    test::ExecuteLocalSql(catalogue,
                          "UPDATE BILGI SET YENILENDI = " +
                              std::to_string(static_cast<long long>(std::time(nullptr))));
    auto window = program.Start();
    server.Stop();
    TBareCatalogue bare(catalogue);

    const std::vector<int> all = PickProducts(count + kWarmUpScans);
    std::vector<double> windowMs, windowCpuMs, unswitchedMs, bareMs;
    int shelves = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool timed = i >= kWarmUpScans;
        if (i % kProductsPerShelf == 0)
            test::TypeScan(window.get(), "@RAF" + std::to_string(++shelves));
        const std::string barcode = MillionBarcode(all[i]);
        const auto windowScan = [&] {
            const TThreadWatch thread;
            const auto start = Clock::now();
            test::TypeScan(window.get(), barcode);
            const double ms = Ms(start, Clock::now());
            const double cpuMs = thread.CpuMs();
            const bool preempted = thread.Preempted();
            if (!window->Screen().FromCatalogue || window->Screen().LSTOKADITag != all[i] ||
                window->RX().Rows().empty() || window->RX().Rows().back().SKOD != all[i])
                Fail("the window did not count " + barcode + " from the catalogue");
            if (timed) {
                windowMs.push_back(ms);
                windowCpuMs.push_back(cpuMs);
                if (!preempted)
                    unswitchedMs.push_back(ms);
            }
            QApplication::processEvents(); // the repaint, outside the timed part
        };
        const auto bareScan = [&] {
            const auto start = Clock::now();
            const int skod = bare.Find(barcode);
            const double ms = Ms(start, Clock::now());
            if (skod != all[i])
                Fail("the bare lookup of " + barcode + " gave " + std::to_string(skod));
            if (timed)
                bareMs.push_back(ms);
        };
        if (i % 2 == 0) {
            windowScan();
            bareScan();
        } else {
            bareScan();
            windowScan();
        }
    }
    const TSummary w = Summarize(windowMs), b = Summarize(bareMs);
    const TSummary cpu = Summarize(windowCpuMs), unswitched = Summarize(unswitchedMs);
    std::printf("catalogue scan: the window with a catalogue of 1,000,000 products and its\n"
                "  server stopped (every lookup answered by the catalogue), %d timed scans of\n"
                "  linear barcodes of distinct products after %d warm-up scans\n"
                "  window: key events of the code + Enter to the product shown and counted\n"
                "  bare:   prepared QSqlQuery of the catalogue's lookup, its own connection\n"
                "  not switched out: the window scans during which the window's thread was not\n"
                "  preempted by another process (%zu of %d); processor time: of that thread\n",
                count, kWarmUpScans, unswitchedMs.size(), count);
    TTable table({"lookup", "median ms", "p99 ms"});
    table.Add({"window scan", Fixed(w.Median, 3), Fixed(w.P99, 3)});
    table.Add({"  not switched out", Fixed(unswitched.Median, 3), Fixed(unswitched.P99, 3)});
    table.Add({"  processor time", Fixed(cpu.Median, 3), Fixed(cpu.P99, 3)});
    table.Add({"bare query", Fixed(b.Median, 3), Fixed(b.P99, 3)});
    table.Add({"window / bare", Fixed(w.Median / b.Median, 2), Fixed(w.P99 / b.P99, 2)});
    table.Print();
    std::printf("goal catalogue scan p99 <= %.0f ms: %s\n", kP99GoalMs,
                Verdict(w.P99 <= kP99GoalMs).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[COUNT]", {{2000}},
                        [](const std::vector<int>& n) { return Run(n[0]); });
}
