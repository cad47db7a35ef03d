// The row writer on real stores: RX into a SQLite file made by CreateLocalStore,
// one transaction per call with a savepoint per row. Marking the rows written
// is the book's (tests/store/count_book_test.cpp).

#include "store/robot_store.h"
#include "store/store_init.h"
#include "support/infobox_recorder.h"
#include "support/robot_rows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace kovrin;
using namespace kovrin::test;

namespace {

class RobotStore : public testing::Test {
  protected:
    RobotStore() {
        CreateLocalStore(StorePath());
        SDB.Open(StorePath());
    }

    std::string StorePath() const { return dir.filePath("VEvevDB.s3db").toStdString(); }

    void AddLocal(const TRxRow& r) {
        ExecuteLocalSql(StorePath(), "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES ('" +
                                         r.BARKOD1 + "'," + std::to_string(r.SKOD) + ",'" + r.RAF +
                                         "'," + std::to_string(r.MIKTAR) + "," +
                                         std::to_string(r.DURUM.value_or(0)) + ")");
    }

    QTemporaryDir dir;
    InfoBoxRecorder boxes;
    TSqliteFile SDB{"test-sdb"};
    std::vector<TRxRow> RX;
};

TEST_F(RobotStore, RxRowsAreInsertedOrUpdateTheirPairOnce) {
    AddLocal(Row(1, "1111111111111", 5, "A", 1));
    AddLocal(Row(2, "2222222222222", 6, "A", 0));
    RX.push_back(Row(1, "8699514012375", 2, "A"));
    RX.push_back(Row(2, "8699532012746", 3, "A"));
    RX.push_back(Row(3, "8699546013111", 1, "A"));
    RX.push_back(Row(4, "8699717013483", 7, "A", 1)); // written before: not again

    const TStoreWrite write = StoreRobotRows(SDB, RX);
    EXPECT_EQ(write.Written, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(write.Refused.empty());
    // An update replaces the barcode and the count; a row already sent is
    // unsent again, so that its new count reaches the server too.
    EXPECT_EQ(LocalRows(StorePath()),
              (std::vector{Row(1, "8699514012375", 2, "A", 0), Row(2, "8699532012746", 3, "A", 0),
                           Row(3, "8699546013111", 1, "A", 0)}));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A row the store refuses is undone alone and holds back no other: the rows
// before and after it are written.
TEST_F(RobotStore, ARefusedRowHoldsBackNoOther) {
    ExecuteLocalStatement(StorePath(),
                          "CREATE TRIGGER REFUSE_3 BEFORE INSERT ON ROBOT "
                          "WHEN NEW.SKOD = 3 BEGIN SELECT RAISE(ABORT, 'üç olmaz'); END");
    for (int skod = 1; skod <= 5; ++skod)
        RX.push_back(Row(skod, "869000000000" + std::to_string(skod), skod, "A"));

    const TStoreWrite write = StoreRobotRows(SDB, RX);
    EXPECT_EQ(write.Written, (std::vector<std::size_t>{0, 1, 3, 4}));
    ASSERT_EQ(write.Refused.size(), 1u);
    EXPECT_EQ(write.Refused[0].Row, RX[2]);
    EXPECT_EQ(write.Refused[0].Reason, "üç olmaz");
    EXPECT_EQ(
        LocalRows(StorePath()),
        (std::vector{Row(1, "8690000000001", 1, "A", 0), Row(2, "8690000000002", 2, "A", 0),
                     Row(4, "8690000000004", 4, "A", 0), Row(5, "8690000000005", 5, "A", 0)}));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A store that is missing or closed fails before the first row: nothing
// written, and the error goes to the caller.
TEST_F(RobotStore, AStoreThatCannotBeOpenedWritesNothing) {
    RX.push_back(Row(1, "8699514012375", 2, "A"));
    TSqliteFile closed("test-closed");
    EXPECT_THROW(StoreRobotRows(closed, RX), TStoreError);
    TSqliteFile missing("test-missing");
    EXPECT_THROW(missing.Open(dir.filePath("yok.s3db").toStdString()), TDatabaseError);
    EXPECT_FALSE(QFile::exists(dir.filePath("yok.s3db")));
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
