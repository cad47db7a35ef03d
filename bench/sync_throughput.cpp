// Synchronisation throughput: the unsent rows of the local store carried to
// the Firebird network server on 127.0.0.1 by one tick of the server thread
// (TServerLink::Tick, which the window's Timer1 starts), through a loopback
// relay that delays every chunk 0, 5 and 25 ms each way. Against it, in the
// same run and over the same relay: a bare loop on the Firebird client wrapper
// (the batch statement RobotBatchSql(100) prepared once, then per batch: start
// a transaction, bind the rows, execute, commit) sending the same rows from
// memory. The relay counts the round trips of each. Beside them, the tick's
// local half alone (the reads and marks of the local store, no server): the
// part of the tick the bare loop has no counterpart for.
//
//   bench_sync_throughput [ROWS] [REPEATS]      (default 1000 5)
//
// Every transfer gets a new server database, relay and local store; the
// attachment is made before the clock starts and the server thread has run a
// tick with nothing to send (which opens the local store), as in the running
// program. The
// figures are medians of REPEATS transfers; tick and bare loop take turns at
// going first. Starts its own server (a free port, or KOVRIN_FIREBIRD_PORT).

#include "bench_main.h"
#include "bench_stats.h"
#include "firebird/fb_attachment.h"
#include "firebird/fb_statement.h"
#include "firebird/fb_transaction.h"
#include "server/robot_batch.h"
#include "server/server_link.h"
#include "store/local_store.h"
#include "store/store_init.h"
#include "support/firebird.h"
#include "support/program_dir.h"
#include "support/relay.h"
#include "support/robot_rows.h"
#include "unsent_rows.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;
using namespace std::chrono_literals;

namespace {

constexpr double kRateGoal = 0.8;
const std::vector<int> kDelaysMs = {0, 5, 25};

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

struct TTransfer {
    double Wall = 0; // seconds
    double Cpu = 0;  // seconds of this process
    double Turns = 0;
};

// A new host database on the server, and the relay in front of it.
struct TLink {
    explicit TLink(test::FirebirdServer& server, int delayMs)
        : path(test::ServerDatabasePath()), direct(server.DatabaseName(path)),
          relay(server.Port()) {
        if (delayMs > 0)
            relay.Delay(std::chrono::milliseconds(delayMs));
    }
    std::string Relayed() const { return relay.Host() + ":" + path; }
    void Check(int rows) const {
        const std::size_t sent = test::ServerRows(direct).size();
        if (sent != static_cast<std::size_t>(rows))
            Fail(std::to_string(sent) + " of " + std::to_string(rows) + " rows on the server");
    }
    std::string path;
    std::string direct;
    test::Relay relay;
};

// The rows FillUnsent puts into a store, as they travel.
std::vector<TRobotRow> Rows(int count) {
    std::vector<TRobotRow> rows;
    for (int i = 1; i <= count; ++i) {
        char barkod[16];
        std::snprintf(barkod, sizeof barkod, "869%010d", i);
        rows.push_back({barkod, i, "R", UnsentMiktar(i, 0)});
    }
    return rows;
}

// Runs the event loop until the link has answered everything asked of it.
bool Settle(const TServerLink& link, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (link.Busy()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TTransfer Tick(test::FirebirdServer& server, int delayMs, int rows) {
    TLink link(server, delayMs);
    TempProgramDir dir;
    const std::string store = dir.Path() + "VEvevDB.s3db";
    CreateLocalStore(store);
    TServerLink thread({store, dir.Path() + "katalog.s3db"});
    TServerPolicy policy;
    policy.CatalogueMaxAgeHours = 0;
    const std::optional<TConnectResult> connected = thread.Connect(
        {link.Relayed(), {test::kSysdbaUser, test::SysdbaPassword()}, 10}, policy, 60s);
    if (!connected || connected->Outcome != TConnectOutcome::Connected)
        Fail("the server thread did not connect");
    bool reached = false;
    bool checked = false;
    thread.OnTickFinished = [&](const TTickResult& result) {
        reached = result.ReachedServer;
        checked = result.Checked;
    };
    // A tick with nothing to send first: in the running program the server
    // thread keeps the local store open from its first tick on.
    thread.Tick();
    if (!Settle(thread, 1min) || !checked)
        Fail("the first tick did not reach the server");
    reached = false;
    FillUnsent(store, 1, rows);
    const auto turns = link.relay.Count().Turns;
    const TStopwatch watch;
    thread.Tick();
    if (!Settle(thread, 10min))
        Fail("the tick did not end");
    const TTransfer transfer{watch.WallSeconds(), watch.CpuSeconds(),
                             static_cast<double>(link.relay.Count().Turns - turns)};
    if (!reached || !test::LocalRows(store).empty())
        Fail("the tick did not send every row");
    link.Check(rows);
    return transfer;
}

TTransfer Bare(test::FirebirdServer& server, int delayMs, int rows) {
    TLink link(server, delayMs);
    const std::vector<TRobotRow> values = Rows(rows);
    TFbAttachment db;
    db.Attach({link.Relayed(), test::kSysdbaUser, test::SysdbaPassword(), 10});
    const auto turns = link.relay.Count().Turns;
    const TStopwatch watch;
    TFbStatement batch(db);
    for (std::size_t first = 0; first < values.size(); first += BatchRows) {
        TFbTransaction transaction(db);
        transaction.Start();
        if (!batch.Prepared())
            batch.Prepare(transaction, RobotBatchSql(BatchRows));
        for (int i = 0; i < BatchRows; ++i) {
            const std::size_t r = first + static_cast<std::size_t>(i);
            if (r >= values.size()) {
                for (int p = 0; p < 4; ++p)
                    batch.SetNull(i * 4 + p);
                continue;
            }
            batch.SetString(i * 4, *values[r].BARKOD1);
            batch.SetInt64(i * 4 + 1, values[r].SKOD);
            batch.SetString(i * 4 + 2, values[r].RAF);
            batch.SetDouble(i * 4 + 3, values[r].MIKTAR);
        }
        batch.Execute(transaction);
        transaction.Commit();
    }
    const TTransfer transfer{watch.WallSeconds(), watch.CpuSeconds(),
                             static_cast<double>(link.relay.Count().Turns - turns)};
    batch.Free();
    db.Detach();
    link.Check(rows);
    return transfer;
}

// The tick's local half alone, no server: read the unsent rows a batch at a
// time and mark each batch sent with its own commit, as the pass does after
// each server commit, then delete the sent rows. The store is opened as the
// server thread opens it, before the clock starts.
TTransfer LocalPart(int rows) {
    TempProgramDir dir;
    const std::string path = dir.Path() + "VEvevDB.s3db";
    CreateLocalStore(path);
    FillUnsent(path, 1, rows);
    TSqliteFile store("bench-local-part");
    OpenLocalStore(store, path);
    const TStopwatch watch;
    std::optional<TRowKey> after;
    for (;;) {
        const std::vector<TRobotRow> batch = ReadUnsent(store, after, BatchRows);
        if (batch.empty())
            break;
        MarkSent(store, batch);
        after = TRowKey{batch.back().SKOD, batch.back().RAF};
    }
    DeleteSent(store);
    const TTransfer transfer{watch.WallSeconds(), watch.CpuSeconds(), 0};
    if (CountUnsent(store) != 0)
        Fail("the local part left rows unsent");
    return transfer;
}

TTransfer Median(std::vector<TTransfer> runs) {
    std::vector<double> wall, cpu, turns;
    for (const TTransfer& t : runs) {
        wall.push_back(t.Wall);
        cpu.push_back(t.Cpu);
        turns.push_back(t.Turns);
    }
    return {Summarize(wall).Median, Summarize(cpu).Median, Summarize(turns).Median};
}

int Run(int rows, int repeats) {
    test::FirebirdServer server;
    server.Start();
    struct TResult {
        int DelayMs;
        TTransfer Tick, Bare;
    };
    std::vector<TResult> results;
    std::vector<TTransfer> locals;
    int order = 0;
    for (int delayMs : kDelaysMs) {
        std::vector<TTransfer> ticks, bares;
        for (int r = 0; r < repeats; ++r, ++order) {
            if (order % 2 == 0) {
                bares.push_back(Bare(server, delayMs, rows));
                ticks.push_back(Tick(server, delayMs, rows));
            } else {
                ticks.push_back(Tick(server, delayMs, rows));
                bares.push_back(Bare(server, delayMs, rows));
            }
        }
        results.push_back({delayMs, Median(ticks), Median(bares)});
        if (delayMs == 0)
            for (int r = 0; r < repeats; ++r)
                locals.push_back(LocalPart(rows));
        std::fprintf(stderr, "%d ms: tick %.2f s, bare %.2f s\n", delayMs, results.back().Tick.Wall,
                     results.back().Bare.Wall);
    }
    server.Stop();
    // The same local half for a backlog twenty times as large: it grows with the
    // rows, not with their square.
    const int backlog = 20 * rows;
    const TTransfer large = LocalPart(backlog);

    const double batches = (rows + BatchRows - 1) / BatchRows;
    std::printf(
        "sync throughput: %d unsent rows carried to the Firebird network server on 127.0.0.1\n"
        "  through a loopback relay delaying each chunk the given time each way; median of %d\n"
        "  transfers each, a new server database, relay and local store for every transfer\n"
        "  tick: TServerLink::Tick (read a batch of 100 from the local store, send it in\n"
        "        one EXECUTE BLOCK and one transaction, mark it sent; delete at the end)\n"
        "  bare: the fb wrapper: RobotBatchSql(100) prepared once, then per batch start a\n"
        "        transaction, bind, execute, commit; the rows come from memory\n"
        "  trips/batch: request-answer turns counted by the relay, per batch of 100\n"
        "  cpu: processor time of this process (client side) during the transfer\n",
        rows, repeats);
    TTable table({"delay ms", "tick s", "tick rows/s", "bare s", "bare rows/s", "tick/bare rate",
                  "tick trips/batch", "bare trips/batch", "tick cpu s", "bare cpu s"});
    bool met = true;
    for (const TResult& r : results) {
        const double rate = r.Bare.Wall / r.Tick.Wall;
        met = met && rate >= kRateGoal;
        table.Add({std::to_string(r.DelayMs), Fixed(r.Tick.Wall, 2), Fixed(rows / r.Tick.Wall, 0),
                   Fixed(r.Bare.Wall, 2), Fixed(rows / r.Bare.Wall, 0), Fixed(rate, 2),
                   Fixed(r.Tick.Turns / batches, 1), Fixed(r.Bare.Turns / batches, 1),
                   Fixed(r.Tick.Cpu, 2), Fixed(r.Bare.Cpu, 2)});
    }
    table.Print();
    const TTransfer local = Median(locals);
    std::printf("the tick's local half alone (read the batches, mark each sent with a durable\n"
                "  commit, delete at the end; no server): %.3f s, cpu %.3f s\n",
                local.Wall, local.Cpu);
    std::printf("  the same for a backlog of %d rows: %.3f s, cpu %.3f s (%.1fx the time of %d)\n",
                backlog, large.Wall, large.Cpu, large.Wall / local.Wall, rows);
    std::printf("goal tick rate >= %.1f of the bare loop at 0, 5 and 25 ms: %s\n", kRateGoal,
                Verdict(met).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[ROWS] [REPEATS]", {{1000}, {5}},
                        [](const std::vector<int>& n) { return Run(n[0], n[1]); });
}
