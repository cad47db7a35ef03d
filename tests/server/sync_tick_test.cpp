// The synchronisation tick in the running main window, against an embedded
// host database: what reaches the server, what stays in the local store, the
// connection picture and the message of a failed write.

#include "store/robot_store.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Local rows not yet sent (DURUM 0), written as a shelf scan would have.
void InsertUnsent(const std::string& store, const std::vector<TRxRow>& rows) {
    std::string sql;
    for (const TRxRow& r : rows)
        sql += "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES (" + Quoted(r.BARKOD1) +
               "," + std::to_string(r.SKOD) + "," + Quoted(r.RAF) + "," + std::to_string(r.MIKTAR) +
               ",0);";
    ExecuteLocalSql(store, sql);
}

std::vector<TRxRow> FiveRows() {
    return {{1, "8699514012375", 4, "A-01", {}},
            {2, "8699532012746", 1, "A-01", {}},
            {3, "8699546013111", 7, "A-01", {}},
            {1, "8699514012375", 2, "B-02", {}},
            {4, "8699717013483", 3, "B-02", {}}};
}

// The rows as (SKOD, RAF, BARKOD1, MIKTAR, DURUM or -1) for comparison.
using Row = std::tuple<int, std::string, std::string, double, int>;
std::vector<Row> Flat(const std::vector<TRxRow>& rows) {
    std::vector<Row> flat;
    for (const TRxRow& r : rows)
        flat.emplace_back(r.SKOD, r.RAF, r.BARKOD1, r.MIKTAR, r.DURUM.value_or(-1));
    std::sort(flat.begin(), flat.end());
    return flat;
}
std::vector<Row> Flat(std::vector<TRxRow> rows, int durum) {
    for (TRxRow& r : rows)
        r.DURUM = durum < 0 ? std::nullopt : std::optional<std::int16_t>(durum);
    return Flat(rows);
}

class SyncTick : public testing::Test {
  protected:
    void Begin() {
        window = program.Start();
        // Ticks come from the test, not from the 30-second timer.
        window->Timer1.stop();
    }
    std::vector<TRxRow> Local() { return LocalRows(program.StorePath()); }
    std::vector<TRxRow> Server() { return ServerRows(program.DatabasePath()); }
    std::string ToolTip() { return ConnectionToolTip(*window); }

    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window;
};

TEST_F(SyncTick, NoUnsentRowsRefreshesThePictureAndLeavesTheServerAlone) {
    Begin();
    ExecuteLocalSql(program.StorePath(), "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',5,1)");
    window->SetConGlyph(window->btnCon, TConGlyph::NotConnected);
    ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    // Nothing was sent: the last transfer stays as it was (none yet).
    EXPECT_FALSE(window->LastReached().isValid());
    EXPECT_TRUE(Server().empty());
    // A sent row waits for the delete of a complete transfer; this tick had nothing to send.
    EXPECT_EQ(Local().size(), 1u);
    EXPECT_TRUE(boxes.Texts().empty());
    // The tick's read leaves the file open to other writers.
    ExecuteLocalSql(program.StorePath(), "INSERT INTO ROBOT VALUES ('8699532012746',2,'A',1,0)");
}

TEST_F(SyncTick, ClosedConnectionShowsOnlyThePicture) {
    Begin();
    InsertUnsent(program.StorePath(), FiveRows());
    // Closed as the reconnect button closes it; the store is then not even read.
    window->Server().Disconnect();
    program.Dir.Write("VEvevDB.s3db", "not a database at all");
    for (int tick = 0; tick < 2; ++tick) {
        window->SetConGlyph(window->btnCon, TConGlyph::Connected);
        ASSERT_TRUE(Tick(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
        EXPECT_FALSE(window->Server().Attached());
    }
    EXPECT_EQ(program.Dir.Read("VEvevDB.s3db"), "not a database at all");
    EXPECT_TRUE(Server().empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SyncTick, UnsentRowsReachTheServerAndLeaveTheStore) {
    // The pair (1, A-01) is on the server already, with a state of the host's own.
    ExecuteSql(program.DatabasePath(),
               "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES ('OLD',1,'A-01',99,5);");
    Begin();
    InsertUnsent(program.StorePath(), FiveRows());
    EXPECT_NE(ToolTip().find("Gönderilmeyi bekleyen kayıt: 5"), std::string::npos) << ToolTip();
    EXPECT_NE(ToolTip().find("Son aktarım: henüz yok"), std::string::npos);

    ASSERT_TRUE(Tick(*window));
    std::vector<Row> expected = Flat(FiveRows(), -1);
    std::get<4>(expected.front()) = 5;
    EXPECT_EQ(Flat(Server()), expected);
    EXPECT_TRUE(Local().empty());
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_NE(ToolTip().find("Gönderilmeyi bekleyen kayıt: 0"), std::string::npos);
    EXPECT_EQ(ToolTip().find("henüz yok"), std::string::npos);
}

// A row the server refuses is passed over: the rows before and after it go and
// leave the store, it stays unsent, and its message is shown once, not at every tick.
TEST_F(SyncTick, ARowTheServerRefusesIsPassedOverAndShownOnce) {
    ExecuteSql(program.DatabasePath(),
               "CREATE EXCEPTION E_ROBOT 'ROBOT satırı reddedildi';"
               "SET TERM ^;"
               "CREATE TRIGGER T_ROBOT_REFUSE FOR ROBOT BEFORE INSERT OR UPDATE AS "
               "BEGIN IF (NEW.SKOD = 3) THEN EXCEPTION E_ROBOT; END^"
               "SET TERM ;^");
    Begin();
    InsertUnsent(program.StorePath(), FiveRows());

    // A tick that falls due while the message box is open must not run: neither
    // called directly nor delivered by the timer itself.
    int timerTicks = 0;
    QObject::connect(&window->Timer1, &QTimer::timeout, [&timerTicks] { ++timerTicks; });
    std::vector<Row> localDuringBox;
    boxes.OnShow = [&](const std::string&) {
        const std::vector<Row> before = Flat(Local());
        window->Timer1Timer();
        window->Timer1.start(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerTicks >= 3; }, 5000));
        window->Timer1.stop();
        EXPECT_FALSE(window->Server().TickRunning());
        localDuringBox = Flat(Local());
        EXPECT_EQ(localDuringBox, before);
    };
    ASSERT_TRUE(Tick(*window));
    EXPECT_GE(timerTicks, 3);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind(StoreFailedMessage, 0), 0u) << boxes.Texts()[0];
    EXPECT_NE(boxes.Texts()[0].find("ROBOT satırı reddedildi"), std::string::npos);

    std::vector<TRxRow> sent = FiveRows();
    const TRxRow refused = sent[2];
    sent.erase(sent.begin() + 2);
    const std::vector<Row> local = Flat({refused}, 0);
    EXPECT_EQ(Flat(Local()), local);
    EXPECT_EQ(localDuringBox, local);
    EXPECT_EQ(Flat(Server()), Flat(sent, -1));
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    EXPECT_NE(ToolTip().find("Gönderilmeyi bekleyen kayıt: 1"), std::string::npos);

    // Refused again: no second box.
    boxes.OnShow = nullptr;
    ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(Flat(Local()), local);

    {
        FirebirdConnection host(program.DatabasePath());
        ASSERT_TRUE(host.Open());
        QSqlQuery drop(host.Db());
        ASSERT_TRUE(drop.exec("DROP TRIGGER T_ROBOT_REFUSE"))
            << drop.lastError().text().toStdString();
    }
    ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(Flat(Server()), Flat(FiveRows(), -1));
    EXPECT_TRUE(Local().empty());
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

TEST_F(SyncTick, ARecountOfARowSentButNotDeletedReachesTheServer) {
    // Sent earlier, still waiting in the store for the delete of a complete transfer.
    ExecuteSql(program.DatabasePath(),
               "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES ('8699514012375',1,'A',5);");
    Begin();
    ExecuteLocalSql(program.StorePath(), "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',5,1)");
    for (const char* code : {"@A", ParasetamolBarcode, ParasetamolBarcode, "@B"})
        window->Workflow().ProcessScan(code);
    ASSERT_TRUE(Settle(*window));

    ASSERT_TRUE(Tick(*window));
    EXPECT_EQ(Flat(Server()), (std::vector<Row>{{1, "A", "8699514012375", 2, -1}}));
    EXPECT_TRUE(Local().empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(SyncTickNoStore, TicksAreSilentAndTheReconnectStillChecksTheVersion) {
    InfoBoxRecorder boxes;
    TestProgram program(TestProgram::Options{.localStore = false});
    std::unique_ptr<TFrmMain> window = program.Start();
    window->Timer1.stop();
    EXPECT_TRUE(boxes.Texts().empty());
    for (int tick = 0; tick < 2; ++tick) {
        window->SetConGlyph(window->btnCon, TConGlyph::NotConnected);
        ASSERT_TRUE(Tick(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
        EXPECT_TRUE(window->Server().Attached());
    }
    EXPECT_FALSE(program.Dir.Exists("VEvevDB.s3db"));
    window->btnConClick();
    ASSERT_TRUE(Settle(*window));
    EXPECT_TRUE(window->Server().Attached());
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
