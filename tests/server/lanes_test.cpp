// The two lanes to the server: lookups on an attachment of their own, the tick
// and the catalogue refresh on another. A wait on another handheld's lock, a
// slow link or a row written by other software never turns a healthy server
// into an unreachable one, and nothing counted is lost or doubled.

#include "config/log.h"
#include "firebird/fb_attachment.h"
#include "firebird/fb_transaction.h"
#include "server/catalogue.h"
#include "server/connect_server.h"
#include "store/store_init.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/program_dir.h"
#include "support/relay.h"
#include "support/robot_rows.h"
#include "support/settings_dialog.h"
#include "support/silent_host.h"
#include "support/window_fixture.h"
#include "ui/frm_ayar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using namespace kovrin;
using namespace kovrin::test;

namespace {

class Lanes : public testing::Test {
  protected:
    void SetUp() override {
        path = ServerDatabasePath();
        server.Start();
        dbName = server.DatabaseName(path);
        relay = std::make_unique<Relay>(server.Port());
        store = dir.Path() + "VEvevDB.s3db";
        CreateLocalStore(store);
    }

    // The window started from the program directory, its host behind the
    // relay, the catalogue on; ticks come from the test.
    void Start(int lookupWaitMs = 1500, const std::string& serverKeys = "") {
        dir.Write("config.ini", "[config]\nprgyol=" + dir.Path() +
                                    "host/\nbayrac=@\n[server]\nuser=" + kSysdbaUser +
                                    "\npassword=" + SysdbaPassword() +
                                    "\nlookup_wait_ms=" + std::to_string(lookupWaitMs) +
                                    "\nconnect_wait_ms=5000\nreattach_ms=1000\n" + serverKeys);
        const std::string dataDir = path.substr(0, path.rfind('/') + 1);
        dir.Write("host/Config.ini", "[CONFIG]\nDataDir=" + dataDir +
                                         "\nServerTip=2\nServerIp=" + relay->Host() + "\n");
        Open();
        ASSERT_TRUE(Settle(*window));
        ASSERT_EQ(window->ConGlyph(), TConGlyph::Connected);
        QObject::connect(window.get(), &TFrmMain::ConGlyphChanged, [this](TConGlyph glyph) {
            shieldWentRed = shieldWentRed || glyph != TConGlyph::Connected;
        });
    }

    // The window started from the program directory as it is, shown and
    // active, its start-up's server work still under way.
    void Open() {
        window = std::make_unique<TFrmMain>(dir.Path());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->Timer1.stop();
    }

    bool WaitForConnected() {
        return QTest::qWaitFor([&] { return window->ConGlyph() == TConGlyph::Connected; }, 30000);
    }

    // Scans Barcode and expects the server's answer with stock card Skod.
    void ExpectAnsweredByServer(const std::string& barcode, int skod) {
        TypeScan(window.get(), barcode);
        EXPECT_FALSE(window->Screen().FromCatalogue) << barcode;
        EXPECT_EQ(window->Screen().LSTOKADITag, skod) << barcode;
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected) << barcode;
    }

    FirebirdServer server;
    std::string path;
    std::string dbName;
    std::unique_ptr<Relay> relay;
    TempProgramDir dir;
    std::string store;
    InfoBoxRecorder boxes;
    std::unique_ptr<TFrmMain> window;
    bool shieldWentRed = false;
};

// Another handheld holds the protected-write reservation of ROBOT: the tick
// waits for it on the job lane, while the operator's scans are answered by the
// server on the lookup lane and the shield stays green. Once the reservation
// is gone, the tick sends its rows.
TEST_F(Lanes, ALookupDuringAnotherHandheldsReservationIsAnsweredByTheServer) {
    Start();
    ExecuteLocalSql(store, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES "
                           "('8699514012375',1,'A',4,0)");
    TFbAttachment other;
    other.Attach({.Database = dbName, .User = kSysdbaUser, .Password = SysdbaPassword()});
    auto reservation = std::make_unique<TFbTransaction>(
        other, TFbTransactionOptions{.LockTimeoutSeconds = 0, .ProtectedWrite = {"ROBOT"}});
    reservation->Start();

    // The job lane's reservation request is on the server once the relay has
    // carried the tick's first turn (counted from before the tick: the request
    // may leave at once); give it a moment to queue behind ours.
    const std::uint64_t turns = relay->Count().Turns;
    window->Timer1Timer();
    ASSERT_TRUE(window->Server().TickRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->Count().Turns > turns; }, 5000));
    QTest::qWait(300);

    ExpectAnsweredByServer(AmoksisilinBarcode, 2);
    ExpectAnsweredByServer(IbuprofenBarcode, 3);
    ExpectAnsweredByServer(ParasetamolBarcode, 1);
    EXPECT_TRUE(window->Server().TickRunning());
    EXPECT_TRUE(ServerRows(dbName).empty());

    reservation->Rollback();
    reservation.reset();
    other.Detach();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Server().TickRunning(); }, 20000));
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(ServerRows(dbName), (std::vector{Row(1, ParasetamolBarcode, 4, "A")}));
    EXPECT_FALSE(shieldWentRed);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A link delaying 450 ms each way (900 ms a round trip): the prepared lookup
// costs one round trip, within the lookup bound, so every scan is answered by
// the server and the shield never turns red.
TEST_F(Lanes, OnASlowLinkEveryLookupIsAnsweredByTheServer) {
    Start(1500);
    relay->Delay(std::chrono::milliseconds(450));
    for (const auto& [barcode, skod] :
         {std::pair{ParasetamolBarcode, 1}, std::pair{AmoksisilinBarcode, 2},
          std::pair{IbuprofenBarcode, 3}, std::pair{ParasetamolOther, 1}})
        ExpectAnsweredByServer(barcode, skod);
    EXPECT_FALSE(shieldWentRed);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A row written by other software with a NULL barcode is sent once, marked and
// deleted like any other, and a second tick sends nothing again.
TEST_F(Lanes, ARowWithoutABarcodeIsSentOnceAndDeleted) {
    Start();
    ExecuteLocalSql(store, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES "
                           "(NULL,2,'N',3,0),('8699514012375',1,'N',5,0)");
    for (int tick = 0; tick < 2; ++tick) {
        ASSERT_TRUE(Tick(*window)) << tick;
        ASSERT_TRUE(Settle(*window));
        const std::vector<TRxRow> rows = ServerRows(dbName);
        ASSERT_EQ(rows.size(), 2u) << tick;
        EXPECT_EQ(rows[0], Row(1, ParasetamolBarcode, 5, "N")) << tick;
        EXPECT_EQ(rows[1].SKOD, 2) << tick;
        EXPECT_EQ(rows[1].MIKTAR, 3) << tick;
        EXPECT_TRUE(LocalRows(store).empty()) << tick;
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// Products added to the host beyond the demo ones, so that a catalogue refresh
// takes many slices.
constexpr int kExtraProducts = 40000;

void AddProducts(const std::string& dbName) {
    ExecuteSql(dbName, "SET TERM ^ ;\n"
                       "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                       "  WHILE (I < " +
                           std::to_string(kExtraProducts) +
                           ") DO BEGIN\n"
                           "    I = I + 1;\n"
                           "    INSERT INTO STOK (SKOD, BARKOD1, STOKADI) VALUES (100000 + :I,\n"
                           "      '8691' || LPAD(:I, 9, '0'), 'ÜRÜN ' || :I);\n"
                           "    INSERT INTO STOKBARKOD (BARKOD, SKOD) VALUES\n"
                           "      ('8691' || LPAD(:I, 9, '0'), 100000 + :I);\n"
                           "  END\n"
                           "END^\n"
                           "SET TERM ; ^\n");
}

// Products the catalogue at Path holds, as its BILGI row says; -1 when it
// cannot be read.
long long CatalogueProducts(const std::string& path) {
    const TCatalogueInfo info = ReadCatalogueInfo(path);
    return info.Present ? info.Products : -1;
}

// Where the link is cut while the catalogue is refreshed: after this share of
// the refresh's bytes has reached the client.
struct RefreshCut {
    const char* name;
    double share;
};

class LinkLostDuringRefresh : public Lanes, public testing::WithParamInterface<RefreshCut> {};

// The catalogue on disk is old and the host has grown; the start-up attach
// refreshes it, and the link is cut in the middle of that while a tick and a
// lookup are out. The program goes on, the old catalogue stays whole until a
// later refresh replaces it with the full new one, and the tick's rows reach
// the server once.
TEST_P(LinkLostDuringRefresh, TheOldCatalogueStaysWholeAndNothingIsLost) {
    const std::string catalogue = dir.Path() + CatalogueFileName;
    Start();
    const long long before = CatalogueProducts(catalogue);
    ASSERT_GT(before, 0);
    window.reset();

    AddProducts(dbName);
    ExecuteLocalSql(catalogue, "UPDATE BILGI SET YENILENDI = 0");
    ExecuteLocalSql(store, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES "
                           "('8699514012375',1,'C',7,0)");
    // The bytes of a whole refresh, measured on a first start through the relay.
    const Relay::Counters start = relay->Count();
    Open();
    ASSERT_TRUE(Settle(*window));
    const std::uint64_t whole = relay->Count().BytesDown - start.BytesDown;
    ASSERT_EQ(CatalogueProducts(catalogue), before + kExtraProducts);
    window.reset();

    ExecuteLocalSql(catalogue, "UPDATE BILGI SET YENILENDI = 0");
    const std::uint64_t base = relay->Count().BytesDown;
    Open();
    const auto cutAt = base + static_cast<std::uint64_t>(whole * GetParam().share);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->Count().BytesDown >= cutAt; }, 60000));
    // A tick and a lookup meet the lost link while the refresh runs.
    window->Timer1Timer();
    relay->Drop();
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(window->Screen().LSTOKADITag, 1);
    // Until a refresh ends, the catalogue on disk is the old one, whole.
    const long long during = CatalogueProducts(catalogue);
    EXPECT_TRUE(during == before + kExtraProducts) << during;

    // Attached again, the refresh starts over and the tick's rows arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ConGlyph() == TConGlyph::Connected; }, 30000));
    ASSERT_TRUE(Tick(*window));
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(ServerRows(dbName), (std::vector{Row(1, ParasetamolBarcode, 7, "C")}));
    EXPECT_TRUE(LocalRows(store).empty());
    EXPECT_EQ(CatalogueProducts(catalogue), before + kExtraProducts);
}

INSTANTIATE_TEST_SUITE_P(Steps, LinkLostDuringRefresh,
                         testing::Values(RefreshCut{"FirstSlice", 0.0},
                                         RefreshCut{"MiddleSlice", 0.5},
                                         RefreshCut{"LastSlice", 0.97}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the link is cut during a tick carrying several batches: after this many
// of the tick's round trips (0: at its first request).
struct TickCut {
    const char* name;
    std::uint64_t turns;
};

class LinkLostDuringTick : public Lanes, public testing::WithParamInterface<TickCut> {};

// However far the tick got (reading, sending a batch, its commit's answer,
// marking and deleting the sent rows), every row reaches the server exactly
// once after the link is back, and the local store ends empty.
TEST_P(LinkLostDuringTick, EveryRowArrivesOnce) {
    constexpr int kRows = 350;
    Start();
    ExecuteLocalSql(store, "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<" +
                               std::to_string(kRows) +
                               ") INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                               "SELECT '8699514012375', I, 'T', I, 0 FROM N");
    const std::uint64_t turns = relay->Count().Turns;
    window->Timer1Timer();
    if (GetParam().turns > 0) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return relay->Count().Turns >= turns + GetParam().turns ||
                       !window->Server().TickRunning();
            },
            30000));
    }
    relay->Drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Server().TickRunning(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ConGlyph() == TConGlyph::Connected; }, 30000));
    for (int tick = 0; tick < 3 && !LocalRows(store).empty(); ++tick)
        ASSERT_TRUE(Tick(*window));
    const std::vector<TRxRow> rows = ServerRows(dbName);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(rows[i], Row(i + 1, ParasetamolBarcode, i + 1, "T")) << i;
    EXPECT_TRUE(LocalRows(store).empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, LinkLostDuringTick,
                         testing::Values(TickCut{"FirstRequest", 0}, TickCut{"FirstBatch", 2},
                                         TickCut{"SecondBatch", 5}, TickCut{"LastBatch", 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// An idle window (nothing to send) learns of a dead server at its next tick:
// the tick pings both attachments, the shield turns red, and "Son aktarım"
// stays unset, since no row reached the server. Once the server is back the
// lanes attach again by themselves, and a tick that sends rows sets it.
TEST_F(Lanes, AnIdleTickFindsADeadServerAndOnlySentRowsCountAsReachingIt) {
    enum class TDeath { ServerKilled, LinkFrozen };
    for (const TDeath death : {TDeath::ServerKilled, TDeath::LinkFrozen}) {
        SCOPED_TRACE(death == TDeath::ServerKilled ? "server killed" : "link frozen");
        // A call limit of 2 s bounds the ping on the frozen link.
        Start(1500, "call_limit_ms=2000\n");
        ASSERT_TRUE(Tick(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
        EXPECT_FALSE(window->LastReached().isValid());

        if (death == TDeath::ServerKilled)
            server.Kill();
        else
            relay->Freeze();
        ASSERT_TRUE(Tick(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
        EXPECT_FALSE(window->LastReached().isValid());

        if (death == TDeath::ServerKilled)
            server.Start();
        else
            relay->Pass();
        ASSERT_TRUE(WaitForConnected());
        ExecuteLocalSql(store, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES "
                               "('8699514012375',1,'A',4,0)");
        ASSERT_TRUE(Tick(*window));
        EXPECT_TRUE(window->LastReached().isValid());
        EXPECT_EQ(ServerRows(dbName), (std::vector{Row(1, ParasetamolBarcode, 4, "A")}));
        EXPECT_TRUE(boxes.Texts().empty());
        window.reset();
        ExecuteSql(dbName, "DELETE FROM ROBOT;");
    }
}

// A tap on the shield with a healthy server ends both idle attachments the
// normal way and attaches again: no call is cut, and the log holds no loss.
// Settings that the server then refuses (a wrong password) are logged once,
// not at every attempt to attach again; the settings mended, the server's
// return is logged once too.
TEST_F(Lanes, AReconnectCutsNothingIdleAndTheLogTellsEachChangeOfReasonOnce) {
    TempProgramDir logDir;
    std::optional<TLog> log(TLogOptions{.Dir = logDir.Path()});
    Start();
    const auto tap = [&] {
        QTest::mouseClick(window->btnCon, Qt::LeftButton);
        ASSERT_TRUE(Settle(*window));
    };
    tap();
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);

    const std::string config = dir.Read("config.ini");
    const std::string password = "password=" + SysdbaPassword();
    std::string wrong = config;
    wrong.replace(wrong.find(password), password.size(), "password=not-the-password");
    dir.Write("config.ini", wrong);
    tap();
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
    // reattach_ms=1000: each lane tries three times more meanwhile.
    QTest::qWait(3500);
    dir.Write("config.ini", config);
    tap();
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);

    log.reset();
    const std::string logged = logDir.Read(LogFileName);
    const auto count = [&logged](const std::string& text) {
        int n = 0;
        for (std::size_t at = logged.find(text); at != std::string::npos;
             at = logged.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("lost its attachment"), 0) << logged;
    EXPECT_EQ(count("did not end in time"), 0) << logged;
    EXPECT_EQ(count("the server cannot be used"), 1) << logged;
    EXPECT_EQ(count("the server can be used again"), 1) << logged;
    // The refused reconnect's own box, once.
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// A lookup whose link is cut while it is out is answered (by the catalogue,
// at worst) and the next one, once attached again, by the server.
TEST_F(Lanes, ALookupOnALinkCutWhileItIsOutIsAnswered) {
    Start();
    relay->Freeze();
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        relay->Drop();
        relay->Pass();
    });
    TypeScan(window.get(), AmoksisilinBarcode);
    cutter.join();
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ConGlyph() == TConGlyph::Connected; }, 30000));
    shieldWentRed = false;
    ExpectAnsweredByServer(IbuprofenBarcode, 3);
    EXPECT_TRUE(boxes.Texts().empty());
}

// With a catalogue on disk, a start whose host name leads to a host that never
// answers opens the window in catalogue mode: red shield, scans answered from
// the catalogue, no settings dialog. Closing it while the job lane still
// attaches to that name takes less than a second.
TEST_F(Lanes, ASilentHostWithACatalogueOnDiskOpensInCatalogueModeAndClosesAtOnce) {
    Start();
    window.reset();
    const TSilentHost silent;
    const std::string dataDir = path.substr(0, path.rfind('/') + 1);
    dir.Write("host/Config.ini", "[CONFIG]\nDataDir=" + dataDir +
                                     "\nServerTip=2\nServerIp=localhost/" +
                                     std::to_string(silent.Port()) + "\n");
    SettingsDialogAnswer answer([](TFrmAyar& dialog) { PressEscape(dialog); });
    Open();
    EXPECT_FALSE(answer.Shown());
    EXPECT_FALSE(window->TerminateRequested());
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
    TypeScan(window.get(), "@S");
    TypeScan(window.get(), AmoksisilinBarcode);
    EXPECT_TRUE(window->Screen().FromCatalogue);
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);

    // The job lane goes on attaching to the silent name; a close cuts that.
    window->Timer1Timer();
    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    // The scan was saved before.
    EXPECT_EQ(LocalRows(store), (std::vector{Row(2, AmoksisilinBarcode, 1, "S", 0)}));
}

// The window's tick reads a row (3) and waits on another handheld's
// reservation; meanwhile the operator recounts it (5) and a scheduled
// --sync-once of the same program directory runs. One pass at a time: the
// second waits or ends with its line, and in the end the server holds the
// recount, not the older value.
TEST_F(Lanes, TwoPassesOnOneStoreLeaveTheRecountOnTheServer) {
    Start();
    const QString exe = QString::fromStdString(dir.Path() + "kovrin-robot");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOVRIN_ROBOT_EXE), exe));
    ASSERT_TRUE(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ExecuteLocalSql(store, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES "
                           "('8699514012375',1,'A',3,0)");
    TFbAttachment other;
    other.Attach({.Database = dbName, .User = kSysdbaUser, .Password = SysdbaPassword()});
    auto reservation = std::make_unique<TFbTransaction>(
        other, TFbTransactionOptions{.LockTimeoutSeconds = 0, .ProtectedWrite = {"ROBOT"}});
    reservation->Start();

    const std::uint64_t turns = relay->Count().Turns;
    window->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->Count().Turns > turns; }, 5000));
    QTest::qWait(300);
    ExecuteLocalSql(store, "UPDATE ROBOT SET MIKTAR = 5, DURUM = 0 WHERE SKOD = 1 AND RAF = 'A'");

    QProcess once;
    once.setProgram(exe);
    once.setArguments({QStringLiteral("--sync-once")});
    once.setProcessChannelMode(QProcess::MergedChannels);
    once.start();
    ASSERT_TRUE(once.waitForStarted());
    QTest::qWait(1000);
    reservation->Rollback();
    reservation.reset();
    other.Detach();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Server().TickRunning(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return once.state() == QProcess::NotRunning; }, 60000));
    const std::string output = once.readAll().toStdString();
    EXPECT_EQ(once.exitStatus(), QProcess::NormalExit) << output;
    for (int tick = 0; tick < 3 && !LocalRows(store).empty(); ++tick)
        ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(ServerRows(dbName), (std::vector{Row(1, ParasetamolBarcode, 5, "A")})) << output;
    EXPECT_TRUE(LocalRows(store).empty());
}

// The settings dialog opens while the server is attached (here for a separator
// of two characters): a new host path typed there is really tried, not taken
// through the attachment that is still open, and is kept only when it works.
TEST(SettingsWhileAttached, ANewTargetIsReallyTried) {
    struct TCase {
        const char* Name;
        bool DatabaseThere;
    };
    for (const TCase& c :
         {TCase{"a database that is there", true}, TCase{"no database at the new place", false}}) {
        SCOPED_TRACE(c.Name);
        InfoBoxRecorder boxes;
        TestProgram program;
        const std::string own = "[config]\nprgyol=" + program.HostDir() + "\nbayrac=ab\n";
        program.Dir.Write("config.ini", own);
        const std::string dataDir =
            c.DatabaseThere ? program.HostDir() : program.Dir.Path() + "none/";
        program.Dir.Write("other/Config.ini", "[CONFIG]\nDataDir=" + dataDir + "\nServerTip=1\n");

        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            TypeInto(dialog.Edit1, program.Dir.Path() + "other");
            TypeInto(dialog.Edit2, "#");
            PressTamam(dialog);
        });
        TFrmMain window(program.Dir.Path());
        ASSERT_TRUE(answer.Shown());
        EXPECT_EQ(window.Settings().SettingsValid, c.DatabaseThere);
        EXPECT_EQ(window.TerminateRequested(), !c.DatabaseThere);
        if (c.DatabaseThere) {
            EXPECT_EQ(program.Dir.Read("config.ini"),
                      "[config]\nprgyol=" + program.Dir.Path() + "other/\nbayrac=#\n");
        } else {
            EXPECT_EQ(program.Dir.Read("config.ini"), own);
            const std::vector<std::string> texts = boxes.Texts();
            ASSERT_FALSE(texts.empty());
            EXPECT_TRUE(texts.back().starts_with(ConnectFailedMessage)) << texts.back();
        }
    }
}

} // namespace
