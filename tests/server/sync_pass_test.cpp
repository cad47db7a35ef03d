// A synchronisation pass on real files: the local store made by CreateLocalStore
// and an embedded host database, through the session the server thread uses.

#include "firebird/fb_transaction.h"
#include "server/sync_pass.h"
#include "store/local_store.h"
#include "store/store_init.h"
#include "support/firebird.h"
#include "support/robot_rows.h"
#include "support/store_holder.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace kovrin;
using namespace kovrin::test;

namespace {

class SyncPass : public testing::Test {
  protected:
    SyncPass() {
        CreateLocalStore(StorePath());
        host = CreateHostDatabase(dir.filePath("DATA.FDB").toStdString());
    }

    std::string StorePath() const { return dir.filePath("VEvevDB.s3db").toStdString(); }

    // Unsent local rows SKOD First..Last on shelf Raf, MIKTAR = SKOD.
    void AddUnsent(int first, int last, const std::string& raf = "R") {
        ExecuteLocalSql(StorePath(), "WITH RECURSIVE N(I) AS (SELECT " + std::to_string(first) +
                                         " UNION ALL SELECT I+1 FROM N WHERE I<" +
                                         std::to_string(last) +
                                         ") INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                                         "SELECT '8699514012375', I, '" +
                                         raf + "', I, 0 FROM N");
    }

    // Attaches (after the test's own changes of the host database) and runs one
    // pass to its end.
    TSyncReport Pass() {
        if (!session.Attached())
            session.Attach({host, {kSysdbaUser, SysdbaPassword()}, 0});
        if (!store.IsOpen())
            store.Open(StorePath());
        TSyncPass pass(session, store);
        while (pass.Step())
            std::this_thread::sleep_until(pass.NotBefore());
        return pass.Report();
    }

    // One pass while another writer holds ROBOT for Hold (the host database
    // is attached by this process first: the other writer shares the
    // embedded engine).
    TSyncReport PassWhileAnotherWriterHolds(std::chrono::milliseconds hold) {
        session.Attach({host, {kSysdbaUser, SysdbaPassword()}, 0});
        TFbAttachment other;
        other.Attach({host, kSysdbaUser, SysdbaPassword(), 0});
        TFbTransaction held(other, {.ProtectedWrite = {"ROBOT"}});
        held.Start();
        std::thread release([&] {
            std::this_thread::sleep_for(hold);
            held.Commit();
        });
        const TSyncReport report = Pass();
        release.join();
        return report;
    }

    QTemporaryDir dir;
    std::string host;
    TCallWatch watch;
    TServerSession session{watch, std::chrono::seconds(30)};
    TSqliteFile store{"test-store"};
};

TEST_F(SyncPass, RowsGoInBatchesAndLeaveTheStore) {
    ExecuteSql(host, "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES ('OLD',7,'R',1,5);");
    AddUnsent(1, 250);
    const TSyncReport report = Pass();
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(report.Sent, 250);
    EXPECT_TRUE(LocalRows(StorePath()).empty());
    const std::vector<TRxRow> rows = ServerRows(host);
    ASSERT_EQ(rows.size(), 250u);
    for (const TRxRow& row : rows) {
        EXPECT_EQ(row.MIKTAR, row.SKOD);
        // The server's state is the host's: kept on an update, its default on an insert.
        EXPECT_EQ(row.DURUM, row.SKOD == 7 ? std::optional<std::int16_t>(5) : std::nullopt);
        EXPECT_EQ(row.BARKOD1, "8699514012375");
    }
}

// Sent rows wait for a pass that sends rows of its own; a pass with none leaves them.
TEST_F(SyncPass, SentRowsAreDeletedByAPassThatSendsRows) {
    ExecuteLocalSql(StorePath(), "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',5,1)");
    TSyncReport report = Pass();
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(report.Sent, 0);
    EXPECT_EQ(LocalRows(StorePath()).size(), 1u);
    AddUnsent(2, 2);
    report = Pass();
    EXPECT_EQ(report.Sent, 1);
    EXPECT_TRUE(LocalRows(StorePath()).empty());
}

// A row the server refuses is passed over, the rows around it in its batch and
// behind it still go, and the sent rows leave the store: the refused row stays
// and goes again with the next pass.
TEST_F(SyncPass, ARefusedRowIsPassedOverAndTheRestGoes) {
    ExecuteSql(host, "CREATE EXCEPTION E_ROBOT 'reddedildi';"
                     "SET TERM ^;"
                     "CREATE TRIGGER T_REFUSE FOR ROBOT BEFORE INSERT OR UPDATE AS "
                     "BEGIN IF (NEW.SKOD = 150) THEN EXCEPTION E_ROBOT; END^"
                     "SET TERM ;^");
    AddUnsent(1, 250);
    const TSyncReport report = Pass();
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(report.Sent, 249);
    ASSERT_EQ(report.Failed.size(), 1u);
    EXPECT_EQ(report.Failed[0].first.SKOD, 150);
    EXPECT_NE(report.Failed[0].second.find("reddedildi"), std::string::npos);
    EXPECT_EQ(ServerRows(host).size(), 249u);
    const std::vector<TRxRow> local = LocalRows(StorePath());
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].SKOD, 150);
    EXPECT_EQ(local[0].DURUM, std::optional<std::int16_t>(0));
}

// A local row whose mark does not hold (a file changed by other software) is
// sent once in a pass, and the pass ends.
TEST_F(SyncPass, ARowThatCannotBeMarkedIsSentOncePerPass) {
    AddUnsent(1, 3);
    ExecuteLocalStatement(StorePath(), "CREATE TRIGGER KEEP_UNSENT BEFORE UPDATE ON ROBOT "
                                       "WHEN NEW.SKOD = 2 BEGIN SELECT RAISE(IGNORE); END");
    TSyncReport report = Pass();
    EXPECT_EQ(report.Sent, 3);
    EXPECT_EQ(ServerRows(host).size(), 3u);
    const std::vector<TRxRow> local = LocalRows(StorePath());
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].SKOD, 2);
    report = Pass();
    EXPECT_EQ(report.Sent, 1);
}

// Another process holds the store through a whole pass: the batches still go
// (the server's rows are the truth), the marks cannot be written, the pass ends
// with the store's error and every row stays unsent. Once the store is free the
// next pass sends them again, and the server holds each pair once.
TEST_F(SyncPass, MarksThatCannotBeWrittenLeaveTheRowsForTheNextPass) {
    AddUnsent(1, 250);
    store.Open(StorePath());
    TSyncReport report;
    {
        StoreHolder other(StorePath(), StoreHolder::Kind::Writer);
        report = Pass();
    }
    EXPECT_FALSE(report.Complete());
    EXPECT_NE(report.LocalError.find("database is locked"), std::string::npos) << report.LocalError;
    EXPECT_GT(report.Sent, 0);
    const std::vector<TRxRow> held = LocalRows(StorePath());
    ASSERT_EQ(held.size(), 250u);
    for (const TRxRow& row : held)
        EXPECT_EQ(row.DURUM, std::optional<std::int16_t>(0)) << row.SKOD;
    EXPECT_EQ(ServerRows(host).size(), static_cast<std::size_t>(report.Sent));

    report = Pass();
    EXPECT_TRUE(report.Complete()) << report.LocalError;
    EXPECT_EQ(report.Sent, 250);
    EXPECT_TRUE(LocalRows(StorePath()).empty());
    const std::vector<TRxRow> rows = ServerRows(host);
    ASSERT_EQ(rows.size(), 250u);
    for (const TRxRow& row : rows)
        EXPECT_EQ(row.MIKTAR, row.SKOD);
}

// A row counted again after the pass read it keeps its new count unsent.
TEST(LocalStore, AMarkOnlyHoldsForTheValuesThatWereSent) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("VEvevDB.s3db").toStdString();
    CreateLocalStore(path);
    ExecuteLocalSql(path, "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',2,0);"
                          "INSERT INTO ROBOT VALUES ('8699514012375',2,'A',3,0)");
    TSqliteFile store("test-store");
    store.Open(path);
    const std::vector<TRobotRow> read = ReadUnsent(store, std::nullopt, 100);
    ASSERT_EQ(read.size(), 2u);
    ExecuteLocalSql(path, "UPDATE ROBOT SET MIKTAR = 9 WHERE SKOD = 2");
    MarkSent(store, read);
    EXPECT_EQ(LocalRows(path), (std::vector{Row(1, "8699514012375", 2, "A", 1),
                                            Row(2, "8699514012375", 9, "A", 0)}));
}

// Another writer holds ROBOT for a moment: the batch waits or is tried again,
// and goes through once the writer lets go.
TEST_F(SyncPass, ABatchWaitsOutAnotherWriter) {
    AddUnsent(1, 10);
    const TSyncReport report = PassWhileAnotherWriterHolds(std::chrono::milliseconds(500));
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(ServerRows(host).size(), 10u);
}

// With the shortest call limit the wait for another writer still ends as a
// conflict, tried again, and never as a call cut for taking too long (which
// would count as a lost link and end the pass). Held beyond the call limit:
// the batch waits 1 s at a time and tries again.
TEST_F(SyncPass, AShortCallLimitStillWaitsOutAnotherWriter) {
    AddUnsent(1, 10);
    session.SetCallLimit(std::chrono::milliseconds(2000));
    const TSyncReport report = PassWhileAnotherWriterHolds(std::chrono::milliseconds(2500));
    EXPECT_FALSE(report.ServerLost) << report.Reason;
    EXPECT_TRUE(report.Complete());
    EXPECT_EQ(ServerRows(host).size(), 10u);
}

} // namespace
