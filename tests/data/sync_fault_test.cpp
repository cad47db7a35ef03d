// Synchronisation against the Firebird network server when things go wrong:
// the program killed in the middle of a transfer, the server gone in the
// middle of a pass, two handhelds sending the same pairs at once. Whatever
// happens, every counted row arrives exactly once in the end.

#include "data/robot_store.h"
#include "data/server.h"
#include "data/store_init.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/program_dir.h"
#include "support/robot_rows.h"
#include "ui/frm_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr int kProcessTimeoutMs = 60000;

// Row I of round Round: distinct (SKOD, RAF) pairs; the values change every
// round, so a later round updates what an earlier one inserted.
TRxRow RowOf(int i, int round) {
    char barkod[14];
    std::snprintf(barkod, sizeof barkod, "869%010d", i * 10 + round % 10);
    return {i,
            barkod,
            static_cast<double>((i * 7 + round) % 9999 + 1),
            "R-" + std::to_string(i % 7),
            {}};
}

// Unsent rows First..First+Rows-1 of Round, inserted straight into the local
// store, which sends them in the order of insertion.
void Fill(const std::string& store, int rows, int round, int first = 1, bool descending = false) {
    ExecuteLocalSql(store, "WITH RECURSIVE N(I) AS (SELECT " + std::to_string(first) +
                               " UNION ALL SELECT I+1 FROM N WHERE I<" +
                               std::to_string(first + rows - 1) +
                               ") INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                               "SELECT printf('869%010d', I*10+" +
                               std::to_string(round % 10) + "), I, 'R-' || (I % 7), (I*7+" +
                               std::to_string(round) + ") % 9999 + 1, 0 FROM N ORDER BY I" +
                               (descending ? " DESC" : ""));
}

int Unsent(const std::string& store) {
    int unsent = 0;
    for (const TRxRow& row : LocalRows(store))
        unsent += row.DURUM.value_or(0) == 0;
    return unsent;
}

// The server holds exactly one row per pair, with the values of the round
// that sent it last (Rounds[i]), and nothing else.
void ExpectServerHolds(const std::string& dbName, const std::map<int, std::vector<int>>& rounds) {
    const std::vector<TRxRow> rows = ServerRows(dbName);
    ASSERT_EQ(rows.size(), rounds.size());
    std::size_t k = 0;
    for (const auto& [i, candidates] : rounds) {
        const TRxRow& row = rows[k++];
        bool matched = false;
        for (int round : candidates) {
            const TRxRow want = RowOf(i, round);
            matched = matched || (row.SKOD == want.SKOD && row.RAF == want.RAF &&
                                  row.BARKOD1 == want.BARKOD1 && row.MIKTAR == want.MIKTAR);
        }
        if (!matched) {
            ADD_FAILURE() << "server row " << row.SKOD << "/" << row.RAF << " " << row.BARKOD1
                          << " " << row.MIKTAR << " is not one of row " << i << "'s values";
            return;
        }
    }
}

std::map<int, std::vector<int>> Rounds(int first, int last, int round) {
    std::map<int, std::vector<int>> rounds;
    for (int i = first; i <= last; ++i)
        rounds[i] = {round};
    return rounds;
}

std::string DataDirOf(const std::string& databasePath) {
    return databasePath.substr(0, databasePath.rfind('/') + 1);
}

std::string Account() {
    return "[server]\nuser=SYSDBA\npassword=" + SysdbaPassword() + "\n";
}

// A program directory set up for the server, with a copy of the program in
// it (the program looks for its files beside itself) and an empty local store.
class Handheld {
  public:
    Handheld(const std::string& serverIp, const std::string& dataDir) {
        dir_.Write("config.ini",
                   "[config]\nprgyol=" + dir_.Path() + "host/\nbayrac=@\n" + Account());
        dir_.Write("host/Config.ini",
                   "[CONFIG]\nDataDir=" + dataDir + "\nServerTip=2\nServerIp=" + serverIp + "\n");
        const QString exe = QString::fromStdString(Exe());
        if (!QFile::copy(QStringLiteral(KOVRIN_ROBOT_EXE), exe) ||
            !QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            ADD_FAILURE() << "cannot copy the program to " << Exe();
        CreateLocalStore(Store());
    }

    std::string Exe() const { return dir_.Path() + "kovrin-robot"; }
    std::string Store() const { return dir_.Path() + "VEvevDB.s3db"; }

    void Start(QProcess& process) const {
        process.setProgram(QString::fromStdString(Exe()));
        process.setArguments({QStringLiteral("--sync-once")});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }

    // Runs --sync-once to its end: the exit code, or -1 (and a failure) when
    // it hangs or crashes.
    int Run(std::string* output = nullptr) const {
        QProcess process;
        Start(process);
        return Finish(process, output);
    }

    static int Finish(QProcess& process, std::string* output = nullptr) {
        if (!process.waitForFinished(kProcessTimeoutMs)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "--sync-once did not end within " << kProcessTimeoutMs << " ms";
            return -1;
        }
        const std::string text = process.readAll().toStdString();
        if (output)
            *output = text;
        if (process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "--sync-once crashed:\n" << text;
            return -1;
        }
        return process.exitCode();
    }

  private:
    TempProgramDir dir_;
};

class SyncFault : public testing::Test {
  protected:
    void SetUp() override {
        path = ServerDatabasePath();
        server.Start();
        dbName = server.DatabaseName(path);
    }

    std::string path;
    FirebirdServer server;
    std::string dbName;
};

int KillTrials() {
    const char* trials = std::getenv("KOVRIN_KILL_TRIALS");
    return trials && std::atoi(trials) > 0 ? std::atoi(trials) : 10;
}

TEST_F(SyncFault, KilledAtAnyMomentTheProgramLosesAndDuplicatesNothing) {
    constexpr int kRows = 2000;
    constexpr int kTrialsPerRound = 10;
    const int trials = KillTrials();
    Handheld handheld(server.Host(), DataDirOf(path));

    // How long a pass takes, from a short one and one with nothing to send, so
    // that the kills land inside the transfer.
    constexpr int kSample = 200;
    Fill(handheld.Store(), kSample, 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(handheld.Run(), 0);
    const qint64 sample = clock.elapsed();
    ExpectServerHolds(dbName, Rounds(1, kSample, 0));
    clock.restart();
    ASSERT_EQ(handheld.Run(), 0);
    const qint64 idle = clock.elapsed();
    const qint64 pass = idle + (sample - idle) * kRows / kSample;
    ExecuteSql(dbName, "DELETE FROM ROBOT");

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const qint64 span = std::max<qint64>(2 * (pass - idle) / kTrialsPerRound, 50);
    std::uniform_int_distribution<qint64> delay(idle / 2, idle + span);

    // Rounds alternate between two ranges of pairs, so that a round updates
    // the server rows of the round before the last. Rows of a finished round
    // may stay in the store, marked as sent, when a kill fell between the
    // last mark and the delete; the next round's pass deletes them.
    std::map<int, std::vector<int>> expected;
    int round = 0;
    const auto nextRound = [&] {
        ++round;
        const int first = 1 + (round % 2) * kRows;
        Fill(handheld.Store(), kRows, round, first);
        for (int i = first; i < first + kRows; ++i)
            expected[i] = {round};
    };
    nextRound();
    int kills = 0;
    int midTransfer = 0;
    for (int trial = 0; trial < trials; ++trial) {
        int before = Unsent(handheld.Store());
        if (before == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectServerHolds(dbName, expected));
            nextRound();
            before = kRows;
        }
        QProcess process;
        handheld.Start(process);
        if (process.waitForFinished(static_cast<int>(delay(random)))) {
            ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
            continue;
        }
        process.kill();
        process.waitForFinished();
        ++kills;
        const int after = Unsent(handheld.Store());
        midTransfer += after < before && after > 0;
    }
    // A few fresh rows at the end, so that the last pass has something to send
    // and its delete clears every row sent before.
    Fill(handheld.Store(), 10, round, 2 * kRows + 1);
    expected.merge(Rounds(2 * kRows + 1, 2 * kRows + 10, round));
    std::string output;
    EXPECT_EQ(handheld.Run(&output), 0) << output;
    ExpectServerHolds(dbName, expected);
    const std::size_t serverRows = ServerRows(dbName).size();
    const std::size_t localRows = LocalRows(handheld.Store()).size();
    EXPECT_EQ(localRows, 0u);
    EXPECT_GT(midTransfer, 0);
    std::printf("kill trials: %d (seed %u, pass %lld ms, idle pass %lld ms), kills: %d, "
                "mid-transfer: %d, rounds: %d, server rows: %zu, local rows: %zu\n",
                trials, seed, static_cast<long long>(pass), static_cast<long long>(idle), kills,
                midTransfer, round, serverRows, localRows);
}

// The server killed while the window's tick is carrying rows, then started
// again: the tick that lost it closes the connection, later ticks attach on
// their own; a connection the operator closed stays the operator's.
TEST_F(SyncFault, WindowRidesOutAServerKilledDuringATick) {
    constexpr int kRows = 500;
    TempProgramDir dir;
    dir.Write("config.ini", "[config]\nprgyol=" + dir.Path() + "host/\nbayrac=@\n" + Account());
    dir.Write("host/Config.ini", "[CONFIG]\nDataDir=" + DataDirOf(path) +
                                     "\nServerTip=2\nServerIp=" + server.Host() + "\n");
    const std::string store = dir.Path() + "VEvevDB.s3db";
    CreateLocalStore(store);
    Fill(store, kRows, 0);
    InfoBoxRecorder boxes;
    auto window = std::make_unique<TFrmMain>(dir.Path());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Timer1.stop();
    ASSERT_EQ(window->ConGlyph(), 0);
    const auto tick = [&] {
        try {
            window->Timer1Timer();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };

    // Killed once a hundred rows are on the server.
    std::thread killer([&] {
        {
            FirebirdConnection watch(dbName);
            if (!watch.Open())
                return;
            for (int polls = 0; polls < 3000; ++polls) {
                QSqlQuery count(watch.Db());
                if (count.exec("SELECT COUNT(*) FROM ROBOT") && count.next() &&
                    count.value(0).toInt() >= 100)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        server.Kill();
    });
    const std::string lost = tick();
    killer.join();
    EXPECT_NE(lost, "");
    EXPECT_EQ(window->ConGlyph(), 1);
    EXPECT_FALSE(window->Components().DB.Connected());
    const int waiting = Unsent(store);
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, kRows);

    // Down: each tick tries one attach and shows 1; nothing moves.
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(window->ConGlyph(), 1);
    EXPECT_EQ(Unsent(store), waiting);

    server.Start();
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(window->ConGlyph(), 0);
    EXPECT_TRUE(LocalRows(store).empty());
    ExpectServerHolds(dbName, Rounds(1, kRows, 0));
    EXPECT_TRUE(boxes.Texts().empty());

    // After the operator's reconnect failed, the closed connection is his.
    Fill(store, 100, 1, kRows + 1);
    server.Kill();
    EXPECT_NE(tick(), "");
    EXPECT_EQ(window->ConGlyph(), 1);
    window->btnConClick();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{ConnectFailedMessage});
    server.Start();
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(window->ConGlyph(), 1);
    EXPECT_FALSE(window->Components().DB.Connected());
    EXPECT_EQ(Unsent(store), 100);
    window->btnConClick();
    EXPECT_EQ(window->ConGlyph(), 0);
    EXPECT_EQ(tick(), "");
    EXPECT_TRUE(LocalRows(store).empty());
    std::map<int, std::vector<int>> all = Rounds(1, kRows, 0);
    all.merge(Rounds(kRows + 1, kRows + 100, 1));
    ExpectServerHolds(dbName, all);
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

TEST_F(SyncFault, SyncOnceEndsWithTwoWhenTheServerDiesAndFinishesLater) {
    constexpr int kRows = 600;
    Handheld handheld(server.Host(), DataDirOf(path));
    Fill(handheld.Store(), kRows, 0);
    QProcess process;
    handheld.Start(process);
    {
        FirebirdConnection watch(dbName);
        ASSERT_TRUE(watch.Open());
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            QSqlQuery count(watch.Db());
            if (count.exec("SELECT COUNT(*) FROM ROBOT") && count.next() &&
                count.value(0).toInt() >= 100)
                break;
            ASSERT_LT(clock.elapsed(), kProcessTimeoutMs) << "no rows arrive";
            ASSERT_NE(process.state(), QProcess::NotRunning) << process.readAll().toStdString();
            QTest::qWait(5);
        }
    }
    server.Kill();
    std::string output;
    EXPECT_EQ(Handheld::Finish(process, &output), 2) << output;
    const int waiting = Unsent(handheld.Store());
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, kRows);

    // Still down: the connection fails at start.
    EXPECT_EQ(handheld.Run(&output), 2) << output;
    server.Start();
    EXPECT_EQ(handheld.Run(&output), 0) << output;
    ExpectServerHolds(dbName, Rounds(1, kRows, 0));
    EXPECT_TRUE(LocalRows(handheld.Store()).empty());
}

int ServerCount(FirebirdConnection& connection) {
    QSqlQuery count(connection.Db());
    return count.exec("SELECT COUNT(*) FROM ROBOT") && count.next() ? count.value(0).toInt() : -1;
}

// Runs --sync-once again until it ends with 0 (a bounded number of times);
// the number of runs.
int RunUntilDone(const Handheld& handheld) {
    int runs = 0;
    for (int exit = 1; exit != 0 && runs < 5; ++runs) {
        std::string output;
        exit = handheld.Run(&output);
        EXPECT_TRUE(exit == 0 || exit == 1) << exit << "\n" << output;
    }
    EXPECT_TRUE(LocalRows(handheld.Store()).empty());
    return runs;
}

void ExpectRowFailure(int exit, const std::string& output) {
    EXPECT_EQ(exit, 1) << output;
    EXPECT_NE(output.find(StoreFailedMessage), std::string::npos) << output;
}

// Two handhelds send the same pairs at the same moment, one from the top, one
// from the bottom. The loser of a race for a new pair fails on the server's
// unique key, reports the row and ends with 1; its next pass updates the row
// instead. Nothing waits for ever.
TEST_F(SyncFault, TwoHandheldsRacingOnTheSamePairsLeaveOneRowEach) {
    Handheld first(server.Host(), DataDirOf(path));
    Handheld second(server.Host(), DataDirOf(path));
    Fill(first.Store(), 600, 1);
    Fill(second.Store(), 800, 2, 1, true);
    QProcess a;
    QProcess b;
    first.Start(a);
    second.Start(b);
    std::string outputA;
    std::string outputB;
    const int exitA = Handheld::Finish(a, &outputA);
    const int exitB = Handheld::Finish(b, &outputB);
    for (const auto& [exit, output] : {std::pair{exitA, outputA}, std::pair{exitB, outputB}}) {
        if (exit != 0)
            ExpectRowFailure(exit, output);
    }
    const int runs = RunUntilDone(first) + RunUntilDone(second);
    std::map<int, std::vector<int>> expected = Rounds(601, 800, 2);
    for (int i = 1; i <= 600; ++i)
        expected[i] = {1, 2};
    ExpectServerHolds(dbName, expected);

    // A race lost for certain: a third writer holds the new pair 801 in an open
    // transaction. Both handhelds wait for it at that pair (the first at once,
    // the second after its other rows), and fail on the unique key when it commits.
    Fill(first.Store(), 200, 3, 801);
    Fill(second.Store(), 200, 4, 801, true);
    FirebirdConnection third(dbName);
    ASSERT_TRUE(third.Open());
    ASSERT_TRUE(third.Db().transaction());
    {
        QSqlQuery insert(third.Db());
        ASSERT_TRUE(insert.exec("INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) "
                                "VALUES ('THIRD',801,'R-3',1)"));
    }
    first.Start(a);
    second.Start(b);
    {
        FirebirdConnection watch(dbName);
        ASSERT_TRUE(watch.Open());
        QElapsedTimer clock;
        clock.start();
        while (ServerCount(watch) < 800 + 199) {
            ASSERT_LT(clock.elapsed(), kProcessTimeoutMs) << "the second handheld is stuck";
            QTest::qWait(20);
        }
    }
    EXPECT_EQ(a.state(), QProcess::Running);
    EXPECT_EQ(b.state(), QProcess::Running);
    ASSERT_TRUE(third.Db().commit());
    std::string output;
    ExpectRowFailure(Handheld::Finish(a, &output), output);
    ExpectRowFailure(Handheld::Finish(b, &output), output);
    EXPECT_EQ(Unsent(first.Store()), 200);
    EXPECT_EQ(Unsent(second.Store()), 1);
    EXPECT_EQ(RunUntilDone(first), 1);
    EXPECT_EQ(RunUntilDone(second), 1);
    for (int i = 801; i <= 1000; ++i)
        expected[i] = {3, 4};
    ExpectServerHolds(dbName, expected);
    std::printf("free race: exit %d and %d, %d passes after it\n", exitA, exitB, runs);
}

} // namespace
