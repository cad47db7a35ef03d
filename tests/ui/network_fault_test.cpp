// The window on a store network: the host database behind a loopback relay that
// delays, freezes and hangs. Whatever the link does, the window answers within
// its bounds, counting goes on from the catalogue, and every counted row reaches
// the server exactly once when the link is back.

#include "server/connect_server.h"
#include "store/store_init.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/program_dir.h"
#include "support/relay.h"
#include "support/robot_rows.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/scan_memo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr int kLookupWaitMs = 1000;
using Texts = std::vector<std::string>;

class NetworkFault : public testing::Test {
  protected:
    void SetUp() override {
        path = ServerDatabasePath();
        server.Start();
        dbName = server.DatabaseName(path);
        relay = std::make_unique<Relay>(server.Port());
        store = dir.Path() + "VEvevDB.s3db";
        CreateLocalStore(store);
    }

    void WriteSettings(const std::string& serverKeys) {
        dir.Write("config.ini", "[config]\nprgyol=" + dir.Path() +
                                    "host/\nbayrac=@\n[server]\nuser=" + kSysdbaUser +
                                    "\npassword=" + SysdbaPassword() +
                                    "\nlookup_wait_ms=" + std::to_string(kLookupWaitMs) +
                                    "\nconnect_wait_ms=2000\nreattach_ms=1000\n" + serverKeys);
        const std::string dataDir = path.substr(0, path.rfind('/') + 1);
        dir.Write("host/Config.ini", "[CONFIG]\nDataDir=" + dataDir +
                                         "\nServerTip=2\nServerIp=" + relay->Host() + "\n");
    }

    // The window started from the program directory, its host behind the relay;
    // ticks come from the test.
    void Start(const std::string& serverKeys = "") {
        WriteSettings(serverKeys);
        window = std::make_unique<TFrmMain>(dir.Path());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->Timer1.stop();
        // The start-up's catalogue refresh included.
        ASSERT_TRUE(Settle(*window));
        ASSERT_EQ(window->ConGlyph(), TConGlyph::Connected);
    }

    // Milliseconds a scan takes, from its first key to the end of its Enter.
    qint64 TimedScan(const std::string& code) {
        QElapsedTimer clock;
        clock.start();
        TypeScan(window.get(), code);
        return clock.elapsed();
    }

    // Scans Code; whether its Enter was answered at once, with no lookup out
    // (the window never waits for the server there).
    bool AnsweredAtOnce(const std::string& code) {
        TypeScan(window.get(), code, false);
        QWidget* focused = window->focusWidget();
        QTest::keyClick(focused ? focused : window.get(), Qt::Key_Return);
        const bool atOnce = !window->Workflow().Waiting();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Workflow().Waiting(); }, 30000));
        return atOnce;
    }

    bool WaitForGlyph(TConGlyph index) {
        return QTest::qWaitFor([&] { return window->ConGlyph() == index; }, 30000);
    }

    std::string Shown(QLabel* label) const { return label->text().toStdString(); }

    std::vector<TRxRow> Server() { return ServerRows(dbName); }

    FirebirdServer server;
    std::string path;
    std::string dbName;
    std::unique_ptr<Relay> relay;
    TempProgramDir dir;
    std::string store;
    InfoBoxRecorder boxes;
    std::unique_ptr<TFrmMain> window;
};

// A scan on a frozen link waits its bound once, then the server counts as out of
// reach and the next scans are answered at once, from the catalogue. Keys typed
// during the wait are handled after it, in their order. Back in range, the
// server thread attaches by itself and the counted rows arrive once.
TEST_F(NetworkFault, ScansOnAFrozenLinkWaitOnceAndCountFromTheCatalogue) {
    Start();
    TypeScan(window.get(), "@A");
    relay->Freeze();

    // A shelf scan typed while the first product scan waits (from another thread,
    // as the scanner's key events arrive) comes after it.
    std::thread scanner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (const char c : std::string("@B")) {
            QCoreApplication::postEvent(window->Memo1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown,
                                                      Qt::NoModifier, QString(QChar(c))));
        }
        QCoreApplication::postEvent(
            window->Memo1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    });
    const qint64 first = TimedScan(ParasetamolBarcode);
    scanner.join();
    EXPECT_GE(first, kLookupWaitMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(window->LRAF), "B");
    // Answered by the catalogue, counted on shelf A, and written by the shelf
    // scan that came after it.
    EXPECT_EQ(LocalRows(store), (std::vector{TRxRow{1, ParasetamolBarcode, 1, "A", 0}}));
    // The cut call does not end either: the link is taken for gone.
    EXPECT_TRUE(WaitForGlyph(TConGlyph::NotConnected));

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(AnsweredAtOnce(ParasetamolBarcode));
        EXPECT_TRUE(window->Screen().FromCatalogue);
    }
    EXPECT_TRUE(AnsweredAtOnce("8699514012376"));
    EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    TypeScan(window.get(), "@C");
    EXPECT_EQ(LocalRows(store), (std::vector{TRxRow{1, ParasetamolBarcode, 1, "A", 0},
                                             TRxRow{1, ParasetamolBarcode, 3, "B", 0}}));

    relay->Pass();
    ASSERT_TRUE(WaitForGlyph(TConGlyph::Connected));
    ASSERT_TRUE(Tick(*window));
    ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(Server(), (std::vector{TRxRow{1, ParasetamolBarcode, 1, "A", {}},
                                     TRxRow{1, ParasetamolBarcode, 3, "B", {}}}));
    EXPECT_TRUE(LocalRows(store).empty());
    TypeScan(window.get(), AmoksisilinBarcode);
    EXPECT_FALSE(window->Screen().FromCatalogue);
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A link whose round trip is longer than the lookup wait (1.2 s against 1 s):
// after two scans in a row that waited out their bound the server counts as
// too slow, the shield turns red with the reason, and scans are answered at
// once from the catalogue. Once the link is fast again the measuring lookup
// lane finds it, the shield turns green, and the server answers the scans.
TEST_F(NetworkFault, ALinkSlowerThanTheLookupWaitIsRecognised) {
    Start();
    TypeScan(window.get(), "@S");
    relay->Delay(std::chrono::milliseconds(600));
    for (const char* barcode : {ParasetamolBarcode, AmoksisilinBarcode}) {
        SCOPED_TRACE(barcode);
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
        EXPECT_GE(TimedScan(barcode), kLookupWaitMs);
        EXPECT_TRUE(window->Screen().FromCatalogue);
        // The late answer is in before the next scan.
        ASSERT_TRUE(Settle(*window));
    }
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
    EXPECT_EQ(window->Server().Reason().Turkish, "sunucu yavaş");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(AnsweredAtOnce(IbuprofenBarcode));
        EXPECT_TRUE(window->Screen().FromCatalogue);
        EXPECT_EQ(window->Screen().LSTOKADITag, 3);
    }

    relay->Pass();
    ASSERT_TRUE(WaitForGlyph(TConGlyph::Connected));
    EXPECT_TRUE(window->Server().Reason().Turkish.empty());
    TypeScan(window.get(), AmoksisilinBarcode);
    EXPECT_FALSE(window->Screen().FromCatalogue);
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    EXPECT_TRUE(boxes.Texts().empty());
}

// The link freezes while a tick carries rows: the window stays live (a shelf
// scan typed meanwhile shows at once), the stuck call is cut at its bound, and
// after the link is back the rest arrives; nothing lost, nothing doubled.
TEST_F(NetworkFault, ATickOnAFrozenLinkLeavesTheWindowLive) {
    constexpr int kRows = 2000;
    ExecuteLocalSql(store, "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I+1 FROM N WHERE I<" +
                               std::to_string(kRows) +
                               ") INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                               "SELECT '8699514012375', I, 'R', I, 0 FROM N");
    Start("call_limit_ms=3000\n[catalogue]\nmax_age_hours=0\n");
    relay->Delay(std::chrono::milliseconds(10));
    window->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Server().size() >= 200; }, 30000));
    relay->Freeze();
    EXPECT_TRUE(window->Server().TickRunning());
    EXPECT_TRUE(AnsweredAtOnce("@X-1"));
    EXPECT_TRUE(window->Server().TickRunning());
    EXPECT_EQ(Shown(window->LRAF), "X-1");
    // The call limit cuts the stuck call; the tick ends with the picture 1.
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);

    relay->Pass();
    ASSERT_TRUE(WaitForGlyph(TConGlyph::Connected));
    ASSERT_TRUE(Tick(*window));
    const std::vector<TRxRow> rows = Server();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i)
        ASSERT_EQ(rows[i].MIKTAR, rows[i].SKOD) << i;
    EXPECT_TRUE(LocalRows(store).empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

// The reconnect button against a host that accepts and never answers: the
// window stays live, shows the picture 1, and tells of the failed connection
// when the attach gives up; back to a working host, the thread attaches by itself.
TEST_F(NetworkFault, TheReconnectButtonAgainstAHangingHostLeavesTheWindowLive) {
    Start("[catalogue]\nmax_age_hours=0\n");
    relay->Hang();
    // The click and a scan end while the reconnect is still out.
    QTest::mouseClick(window->btnCon, Qt::LeftButton);
    EXPECT_TRUE(window->Server().Busy());
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
    EXPECT_TRUE(AnsweredAtOnce("@H-1"));
    EXPECT_TRUE(window->Server().Busy());
    EXPECT_EQ(Shown(window->LRAF), "H-1");
    EXPECT_TRUE(boxes.Texts().empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().empty(); }, 30000));
    EXPECT_EQ(boxes.Messages(), std::vector<std::string>{ConnectFailedMessage});
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);

    relay->Pass();
    ASSERT_TRUE(WaitForGlyph(TConGlyph::Connected));
    EXPECT_TRUE(window->Server().Attached());
}

// A host that does not answer at start: the first connection gives up (after
// connect_wait_ms) and counts as failed, and the settings dialog follows.
TEST_F(NetworkFault, AtStartAHostThatDoesNotAnswerCountsAsAFailedConnection) {
    WriteSettings("");
    relay->Hang();
    Texts boxesBeforeDialog;
    SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
        boxesBeforeDialog = boxes.Messages();
        PressEscape(dialog);
    });
    TFrmMain starting(dir.Path());
    EXPECT_TRUE(answer.Shown());
    EXPECT_EQ(boxesBeforeDialog, Texts{ConnectFailedMessage});
    EXPECT_TRUE(starting.TerminateRequested());
}

} // namespace
