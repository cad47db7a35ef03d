// The row writer on real stores: RX into a SQLite file made by CreateLocalStore,
// and the local rows into an embedded host database, as the synchronisation sends them.

#include "config/settings.h"
#include "data/robot_store.h"
#include "data/store_init.h"
#include "scan/scan_workflow.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/robot_rows.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr const char* UnsentSql = "SELECT * FROM ROBOT WHERE DURUM = 0";

TRxRow Row(int skod, const std::string& barkod, double miktar, const std::string& raf,
           std::optional<std::int16_t> durum = std::nullopt) {
    return TRxRow{skod, barkod, miktar, raf, durum};
}

class RobotStore : public testing::Test {
  protected:
    RobotStore() {
        CreateLocalStore(StorePath());
        c.SDB.SetDatabaseName(StorePath());
    }

    std::string StorePath() const { return dir.filePath("VEvevDB.s3db").toStdString(); }

    // The host database as the server side, attached embedded when first used.
    // Its own changes (ExecuteSql) must come before that.
    std::string CreateHost() {
        const std::string host = CreateHostDatabase(dir.filePath("DATA.FDB").toStdString());
        c.DB.SetDatabaseName(host);
        c.DB.SetCredentials(kSysdbaUser, SysdbaPassword());
        return host;
    }

    void AddLocal(const TRxRow& r) {
        ExecuteLocalSql(StorePath(), "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES ('" +
                                         r.BARKOD1 + "'," + std::to_string(r.SKOD) + ",'" + r.RAF +
                                         "'," + std::to_string(r.MIKTAR) + "," +
                                         std::to_string(r.DURUM.value_or(0)) + ")");
    }

    // QGEN as the synchronisation tick hands it over: on the local store, open
    // on the rows not yet sent.
    void OpenUnsent() {
        c.QGEN.SetDatabase(&c.SDB);
        c.QGEN.SetSQL(UnsentSql);
        c.QGEN.Open();
    }

    QTemporaryDir dir;
    InfoBoxRecorder boxes;
    TRobotComponents c;
};

TEST_F(RobotStore, RxRowsAreInsertedOrUpdateTheirPairOnce) {
    AddLocal(Row(1, "1111111111111", 5, "A", 1));
    AddLocal(Row(2, "2222222222222", 6, "A", 0));
    c.RX.Append(Row(1, "8699514012375", 2, "A"));
    c.RX.Append(Row(2, "8699532012746", 3, "A"));
    c.RX.Append(Row(3, "8699546013111", 1, "A"));
    c.RX.Append(Row(4, "8699717013483", 7, "A", 1)); // written before: not again

    ASSERT_TRUE(StoreRobotRows(c, c.SDB, c.RX));
    // An update replaces the barcode and the count; a row already sent is
    // unsent again, so that its new count reaches the server too.
    EXPECT_EQ(LocalRows(StorePath()),
              (std::vector{Row(1, "8699514012375", 2, "A", 0), Row(2, "8699532012746", 3, "A", 0),
                           Row(3, "8699546013111", 1, "A", 0)}));
    for (const TRxRow& r : c.RX.Rows())
        EXPECT_EQ(r.DURUM, std::optional<std::int16_t>(1)) << r.SKOD;

    // Every row marked: nothing is written again.
    ExecuteLocalSql(StorePath(), "DELETE FROM ROBOT");
    EXPECT_TRUE(StoreRobotRows(c, c.SDB, c.RX));
    EXPECT_TRUE(LocalRows(StorePath()).empty());

    PurgeStoredRX(c.RX);
    EXPECT_EQ(c.RX.RecordCount(), 0u);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(RobotStore, EmptySourcesWriteNothing) {
    CreateHost();
    EXPECT_TRUE(StoreRobotRows(c, c.SDB, c.RX));
    OpenUnsent();
    EXPECT_TRUE(StoreRobotRows(c, c.DB, c.QGEN));
    EXPECT_TRUE(LocalRows(StorePath()).empty());
    EXPECT_TRUE(ServerRows(c.DB.DatabaseName()).empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(RobotStore, LocalRowsReachTheServerAndAreMarkedSent) {
    const std::string host = CreateHost();
    ExecuteSql(host, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                     "VALUES ('1111111111111',1,'A',9,5);");
    AddLocal(Row(1, "8699514012375", 4, "A", 0));
    AddLocal(Row(2, "8699532012746", 3, "RAF-Ş", 0));
    AddLocal(Row(3, "8699546013111", 8, "A", 1)); // sent already, waiting for its delete

    OpenUnsent();
    ASSERT_TRUE(StoreRobotRows(c, c.DB, c.QGEN));
    // The server's state column is the host's: left alone, and not set on insert.
    EXPECT_EQ(ServerRows(host), (std::vector{Row(1, "8699514012375", 4, "A", 5),
                                             Row(2, "8699532012746", 3, "RAF-Ş")}));
    EXPECT_EQ(LocalRows(StorePath()), (std::vector{Row(1, "8699514012375", 4, "A", 1),
                                                   Row(2, "8699532012746", 3, "RAF-Ş", 1),
                                                   Row(3, "8699546013111", 8, "A", 1)}));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A local row that the marking statement cannot match would be read and sent
// again after every row; the writer passes over it and the rows behind it still go.
TEST_F(RobotStore, ARowThatCannotBeMarkedIsSentOnceAndKept) {
    const struct {
        const char* name;
        const char* setup; // makes the row of SKOD 2 unmarkable
    } cases[] = {
        {"mark ignored", "CREATE TRIGGER KEEP_UNSENT BEFORE UPDATE ON ROBOT "
                         "WHEN NEW.SKOD = 2 AND NEW.DURUM = 1 BEGIN SELECT RAISE(IGNORE); END"},
        {"mark undone", "CREATE TRIGGER UNDO_MARK AFTER UPDATE ON ROBOT WHEN NEW.SKOD = 2 "
                        "BEGIN UPDATE ROBOT SET DURUM = 0 WHERE rowid = NEW.rowid; END"},
        // Bytes of another type never equal the text the row is read as.
        {"shelf stored as bytes", "UPDATE ROBOT SET RAF = CAST(RAF AS BLOB) WHERE SKOD = 2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir caseDir;
        const std::string store = caseDir.filePath("VEvevDB.s3db").toStdString();
        const std::string host = CreateHostDatabase(caseDir.filePath("DATA.FDB").toStdString());
        CreateLocalStore(store);
        ExecuteLocalSql(store, "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',1,0);"
                               "INSERT INTO ROBOT VALUES ('8699532012746',2,'B-1',2,0);"
                               "INSERT INTO ROBOT VALUES ('8699546013111',3,'A',3,0)");
        ExecuteLocalStatement(store, k.setup);

        TRobotComponents own;
        own.SDB.SetDatabaseName(store);
        own.DB.SetDatabaseName(host);
        own.DB.SetCredentials(kSysdbaUser, SysdbaPassword());
        own.QGEN.SetDatabase(&own.SDB);
        own.QGEN.SetSQL(UnsentSql);
        own.QGEN.Open();
        testing::internal::CaptureStderr();
        const bool ok = StoreRobotRows(own, own.DB, own.QGEN);
        const std::string err = testing::internal::GetCapturedStderr();
        own.QGEN.Close();
        own.SDB.Close();

        EXPECT_TRUE(ok);
        EXPECT_EQ(ServerRows(host),
                  (std::vector{Row(1, "8699514012375", 1, "A"), Row(2, "8699532012746", 2, "B-1"),
                               Row(3, "8699546013111", 3, "A")}));
        const std::vector<TRxRow> local = LocalRows(store);
        ASSERT_EQ(local.size(), 3u);
        EXPECT_EQ(local[0].DURUM, std::optional<std::int16_t>(1));
        EXPECT_EQ(local[1].DURUM, std::optional<std::int16_t>(0));
        EXPECT_EQ(local[2].DURUM, std::optional<std::int16_t>(1));
        EXPECT_NE(err.find("SKOD=2 RAF=B-1"), std::string::npos) << err;
    }
}

// The lookup's row reaches RX and the store cut to the field sizes; the screen
// shows the shelf code whole.
TEST_F(RobotStore, LookedUpRowsAreCutToTheirFields) {
    const std::string host = CreateHost();
    ExecuteSql(host,
               "INSERT INTO STOK (SKOD,BARKOD1,STOKADI) VALUES (26,'86995140123759999','UZUN');"
               "INSERT INTO STOKBARKOD (BARKOD,SKOD) VALUES ('2600000000002',26);"
               // A second product behind Amoksisilin's barcode.
               "INSERT INTO STOKBARKOD (BARKOD,SKOD) VALUES ('8699532012746',5);");
    // The row the host's view returns first for that barcode.
    int firstSkod = 0;
    std::string firstBarkod1;
    {
        FirebirdConnection look(host);
        ASSERT_TRUE(look.Open());
        QSqlQuery q(look.Db());
        ASSERT_TRUE(q.exec("SELECT SKOD,BARKOD1,STOKADI FROM V_STOK\n"
                           "WHERE BARKOD='8699532012746'\n"));
        int rows = 0;
        for (; q.next(); ++rows) {
            if (rows == 0) {
                firstSkod = q.value(0).toInt();
                firstBarkod1 = q.value(1).toString().toStdString();
            }
        }
        ASSERT_EQ(rows, 2);
    }

    TSettings settings;
    settings.BarcodeSeparator = "@";
    TScreenState screen;
    TScanWorkflow workflow(c, screen, settings);
    // 4 bytes and eleven two-byte letters: byte 25 is the first half of the last letter.
    std::string shelf = "A-01";
    for (int i = 0; i < 11; ++i)
        shelf += "Ş";
    workflow.ProcessScan("@" + shelf);
    EXPECT_EQ(screen.LRAF, shelf);
    workflow.ProcessScan("2600000000002");
    workflow.ProcessScan("8699532012746");
    EXPECT_EQ(screen.LSTOKADITag, firstSkod);
    workflow.ProcessScan("8699532012746");
    EXPECT_EQ(screen.EdMIKTAR, "2");
    workflow.ProcessScan("@B");

    const std::string stored = shelf.substr(0, 24);
    EXPECT_EQ(LocalRows(StorePath()), (std::vector{Row(firstSkod, firstBarkod1, 2, stored, 0),
                                                   Row(26, "8699514012375", 1, stored, 0)}));
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
