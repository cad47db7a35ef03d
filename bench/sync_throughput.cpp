// Synchronisation throughput: unsent rows of the local store carried to the
// Firebird network server on 127.0.0.1 by one tick (TSync::Timer1Timer),
// against a bare loop of plain Qt code that sends the same statements with the
// same commits, in the same run.
//
//   bench_sync_throughput [ROWS...]      (default 100 1000 10000)
//
// Every size and contender gets a new server database and a new local store.
// The connections are open before the clock starts, as in the running program.
// Starts its own server (FirebirdServer: a free port, or KOVRIN_FIREBIRD_PORT).

#include "bench_stats.h"
#include "data/store_init.h"
#include "data/sync.h"
#include "million_db.h"
#include "support/firebird.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

// The statements of the tick and of the row writer, byte for byte.
constexpr const char* UnsentSql = "SELECT * FROM ROBOT WHERE DURUM = 0";
constexpr const char* DeleteSentSql = "DELETE FROM ROBOT WHERE DURUM = 1";
constexpr const char* LookupSql = "SELECT BARKOD1,SKOD,RAF,MIKTAR FROM ROBOT\n"
                                  "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
constexpr const char* UpdateSql =
    "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
constexpr const char* InsertSql =
    "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR)";
constexpr const char* MarkSql = "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR,DURUM = 1 "
                                "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";

struct TTimes {
    double Wall = 0; // seconds
    double Cpu = 0;  // seconds of this process (the server's own work is not in it)
};

[[noreturn]] void Fail(const std::string& what, const QSqlError& error) {
    throw std::runtime_error(what + ": " + error.text().toStdString());
}

// A connection of the bare loop, removed with the object.
class TBareConnection {
  public:
    TBareConnection(const QString& driver, const QString& name, const std::string& database)
        : name_(name) {
        db_ = QSqlDatabase::addDatabase(driver, name);
        db_.setDatabaseName(QString::fromStdString(database));
        db_.setUserName(QString::fromLatin1(test::kSysdbaUser));
        db_.setPassword(QString::fromStdString(test::SysdbaPassword()));
        if (!db_.open())
            Fail("opening " + database, db_.lastError());
        Begin();
    }
    ~TBareConnection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    // Commit, and a new transaction at once: the work runs in one all along.
    void CommitRetained() {
        if (!db_.commit())
            Fail("commit", db_.lastError());
        Begin();
    }
    QSqlQuery Prepared(const char* sql) {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(QString::fromLatin1(sql)))
            Fail(std::string("prepare ") + sql, q.lastError());
        return q;
    }

  private:
    void Begin() {
        if (!db_.transaction())
            Fail("transaction", db_.lastError());
    }
    QString name_;
    QSqlDatabase db_;
};

void Exec(QSqlQuery& q) {
    if (!q.exec())
        Fail("exec " + q.lastQuery().toStdString(), q.lastError());
}

// The tick's work written directly against Qt. Qt's Firebird driver binds a
// prepared statement to the transaction it was prepared in, so the server
// statements are prepared anew after every server commit; the SQLite
// statements are prepared once. Timed after the attachments.
TTimes BareTransfer(const std::string& serverName, const std::string& storePath) {
    TBareConnection server(QStringLiteral("QIBASE"), QStringLiteral("bare-server"), serverName);
    TBareConnection local(QStringLiteral("QSQLITE"), QStringLiteral("bare-local"), storePath);
    const TStopwatch watch;
    QSqlQuery unsent = local.Prepared(UnsentSql);
    QSqlQuery mark = local.Prepared(MarkSql);
    QSqlQuery remove = local.Prepared(DeleteSentSql);

    Exec(unsent);
    if (unsent.next()) {
        server.CommitRetained();
        do {
            // SELECT * gives BARKOD1, SKOD, RAF, MIKTAR, DURUM.
            const QVariant barkod1 = unsent.value(0), skod = unsent.value(1), raf = unsent.value(2),
                           miktar = unsent.value(3);
            QSqlQuery lookup = server.Prepared(LookupSql);
            lookup.bindValue(QStringLiteral(":SKOD"), skod);
            lookup.bindValue(QStringLiteral(":RAF"), raf);
            Exec(lookup);
            const bool found = lookup.next();
            lookup.finish();
            QSqlQuery write = server.Prepared(found ? UpdateSql : InsertSql);
            for (QSqlQuery* q : {&write, &mark}) {
                q->bindValue(QStringLiteral(":BARKOD1"), barkod1);
                q->bindValue(QStringLiteral(":SKOD"), skod);
                q->bindValue(QStringLiteral(":RAF"), raf);
                q->bindValue(QStringLiteral(":MIKTAR"), miktar);
                Exec(*q);
                q->finish();
                (q == &mark ? local : server).CommitRetained();
            }
            unsent.finish();
            Exec(unsent);
        } while (unsent.next());
        unsent.finish();
        Exec(remove);
        local.CommitRetained();
    }
    return {watch.WallSeconds(), watch.CpuSeconds()};
}

// The program's own tick on its components. Timed after the attachments.
TTimes TickTransfer(const std::string& serverName, const std::string& storePath) {
    TRobotComponents c;
    c.DB.SetDatabaseName(serverName);
    c.DB.SetCredentials(test::kSysdbaUser, test::SysdbaPassword());
    c.DB.Open();
    c.SDB.SetDatabaseName(storePath);
    c.SDB.Open();
    TSync sync(c);
    sync.SetConGlyph = [](int) {};
    const TStopwatch watch;
    sync.Timer1Timer();
    const TTimes times{watch.WallSeconds(), watch.CpuSeconds()};
    if (!sync.LastReached().isValid())
        throw std::runtime_error("the tick did not reach the server");
    return times;
}

void FillStore(const std::string& path, int rows) {
    CreateLocalStore(path);
    TBareConnection local(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"), path);
    QSqlQuery insert = local.Prepared("INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                                      "VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR,0)");
    for (int i = 0; i < rows; ++i) {
        const int skod = FirstMillionSkod + i;
        insert.bindValue(QStringLiteral(":BARKOD1"), QString::fromStdString(MillionBarcode(skod)));
        insert.bindValue(QStringLiteral(":SKOD"), skod);
        insert.bindValue(QStringLiteral(":RAF"),
                         QStringLiteral("RAF%1").arg(i / 100, 4, 10, QLatin1Char('0')));
        insert.bindValue(QStringLiteral(":MIKTAR"), 1 + i % 7);
        Exec(insert);
    }
    local.CommitRetained();
}

int Count(const QString& driver, const std::string& database, const char* where) {
    TBareConnection db(driver, QStringLiteral("bench-count"), database);
    QSqlQuery q = db.Prepared((std::string("SELECT COUNT(*) FROM ROBOT") + where).c_str());
    Exec(q);
    q.next();
    return q.value(0).toInt();
}

using TTransfer =
    std::function<TTimes(const std::string& serverName, const std::string& storePath)>;

// The time one transfer of Rows rows takes, on a new server database and local store;
// checks that every row arrived and none is left.
TTimes TimeTransfer(test::FirebirdServer& server, int rows, const TTransfer& transfer) {
    QTemporaryDir dir;
    const std::string store = dir.filePath(QStringLiteral("VEvevDB.s3db")).toStdString();
    FillStore(store, rows);
    const std::string serverName = server.DatabaseName(test::ServerDatabasePath());
    const TTimes times = transfer(serverName, store);
    const int sent = Count(QStringLiteral("QIBASE"), serverName, "");
    const int left = Count(QStringLiteral("QSQLITE"), store, "");
    if (sent != rows || left != 0)
        throw std::runtime_error(std::to_string(rows) + " rows: " + std::to_string(sent) +
                                 " on the server, " + std::to_string(left) + " left locally");
    return times;
}

struct TResult {
    int Rows = 0;
    TTimes Tick, Bare;
};

int Run(const std::vector<int>& sizes) {
    test::FirebirdServer server;
    server.Start();
    std::vector<TResult> results;
    for (int rows : sizes) {
        TResult r{rows, {}, {}};
        // The bare loop first at one size, the tick first at the next.
        if (results.size() % 2 == 0) {
            r.Bare = TimeTransfer(server, rows, BareTransfer);
            r.Tick = TimeTransfer(server, rows, TickTransfer);
        } else {
            r.Tick = TimeTransfer(server, rows, TickTransfer);
            r.Bare = TimeTransfer(server, rows, BareTransfer);
        }
        std::fprintf(stderr, "%d rows: tick %.2f s, bare %.2f s\n", rows, r.Tick.Wall, r.Bare.Wall);
        results.push_back(r);
    }
    server.Stop();

    std::printf("sync throughput: unsent local rows (DURUM 0) carried to the Firebird server on\n"
                "  127.0.0.1 in one go, a new server database and local store for each run\n"
                "  tick: TSync::Timer1Timer on TRobotComponents with DB and SDB open\n"
                "  bare: the same statements and per-row commits through plain QSqlQuery\n"
                "  cpu: processor time of this process (client side) during the transfer\n");
    TTable table({"rows", "tick s", "tick rows/s", "bare s", "bare rows/s", "tick/bare rate",
                  "tick cpu s", "bare cpu s"});
    for (const TResult& r : results)
        table.Add({std::to_string(r.Rows), Fixed(r.Tick.Wall, 2), Fixed(r.Rows / r.Tick.Wall, 1),
                   Fixed(r.Bare.Wall, 2), Fixed(r.Rows / r.Bare.Wall, 1),
                   Fixed(r.Bare.Wall / r.Tick.Wall, 2), Fixed(r.Tick.Cpu, 2),
                   Fixed(r.Bare.Cpu, 2)});
    table.Print();
    bool rateMet = true;
    for (const TResult& r : results)
        rateMet = rateMet && r.Bare.Wall / r.Tick.Wall >= 0.8;
    std::printf("goal tick rate >= 0.8 of the bare loop at every size: %s\n",
                Verdict(rateMet).c_str());
    const TResult& first = results.front();
    const TResult& last = results.back();
    if (last.Rows > first.Rows) {
        const double growth = last.Tick.Wall / first.Tick.Wall;
        const double bareGrowth = last.Bare.Wall / first.Bare.Wall;
        const double limit = 1.1 * last.Rows / first.Rows;
        std::printf("time growth %d -> %d rows: tick %.1fx, bare %.1fx\n", first.Rows, last.Rows,
                    growth, bareGrowth);
        std::printf("goal tick time growth %d -> %d rows <= %gx: %s\n", first.Rows, last.Rows,
                    limit, Verdict(growth <= limit).c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 1000, 10000};
    for (int n : sizes) {
        if (n < 1) {
            std::fprintf(stderr, "usage: %s [ROWS...]\n", argv[0]);
            return 2;
        }
    }
    try {
        return Run(sizes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sync_throughput: %s\n", e.what());
        return 1;
    }
}
