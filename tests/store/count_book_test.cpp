// The book of the count on its real SQLite file, without a window: a count and
// its box in one commit, the boxes found for their days of the handheld's own
// counting whatever the wall clock does, a shelf code that forgets its shelf's
// boxes and records what the store took, a book that cannot be read left
// untouched, a file that is no book set aside, an old box memory taken in.

#include "store/book_clock.h"
#include "store/count_book.h"
#include "store/store_init.h"
#include "support/program_dir.h"
#include "support/robot_rows.h"
#include "support/store_holder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr long long Day = SecondsPerDay;
constexpr long long T0 = 1'800'000'000; // a moment in 2027
constexpr long long Y2000 = 946'684'800;
constexpr const char* Gtin = "08699514012375";

TBox Box(const char* serial) {
    return {Gtin, serial};
}

class CountBook : public testing::Test {
  protected:
    CountBook() { CreateLocalStore(dir.Path() + "VEvevDB.s3db"); }
    std::string Path() const { return dir.Path() + CountBookFileName; }
    // A book as a start opens it.
    std::unique_ptr<TCountBook> Open(long long wall, int days = 7) {
        auto book = std::make_unique<TCountBook>();
        book->Configure(dir.Path(), days);
        book->Read(wall);
        return book;
    }
    void OpenStore() { SDB.Open(dir.Path() + "VEvevDB.s3db"); }

    TempProgramDir dir;
    TSqliteFile SDB{"test-sdb"};
};

TEST(BookClock, FollowsTheWallClockForwardByAtMostADayAndNeverBack) {
    const struct {
        const char* what;
        TBookClock clock;
        long long wall;
        TBookClock after;
    } cases[] = {
        {"a new book starts at the wall clock", {0, 0}, T0, {T0, T0}},
        {"an hour on", {T0, T0}, T0 + 3600, {T0 + 3600, T0 + 3600}},
        {"a week idle counts a day", {T0, T0}, T0 + 7 * Day, {T0 + Day, T0 + 7 * Day}},
        {"back to 2000", {T0, T0}, Y2000, {T0, Y2000}},
        {"corrected from 2000", {T0, Y2000}, T0 + 60, {T0 + Day, T0 + 60}},
        {"a year ahead", {T0, T0}, T0 + 365 * Day, {T0 + Day, T0 + 365 * Day}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBookClock after = Advance(c.clock, c.wall);
        EXPECT_EQ(after.Now, c.after.Now);
        EXPECT_EQ(after.Wall, c.after.Wall);
    }
}

TEST_F(CountBook, ACountAndItsBoxAreOneCommitAndComeBackTogether) {
    {
        auto book = Open(T0);
        ASSERT_TRUE(book->Loaded()) << book->UnreadReason();
        OpenStore();
        book->ChangeShelf(SDB, "A-01", T0);
        book->Save(Row(1, "8699514012375", 1, "A-01"), Box("S1"), T0);
        book->Save(Row(-7, "8699514012375", 4, "A-01"), std::nullopt, T0);
        EXPECT_EQ(book->BoxShelf(Box("S1")), "A-01");
    }
    auto book = Open(T0 + 60);
    EXPECT_EQ(book->Shelf(), "A-01");
    EXPECT_EQ(book->RX().Rows(), (std::vector{Row(1, "8699514012375", 1, "A-01"),
                                              Row(-7, "8699514012375", 4, "A-01")}));
    EXPECT_EQ(book->BoxShelf(Box("S1")), "A-01");
    EXPECT_EQ(book->BoxShelf(Box("S2")), std::nullopt);
    EXPECT_EQ(book->BoxShelf({"18699514012375", "S1"}), std::nullopt);
}

// Each start or action is a step of the wall clock; a box counted at the
// first is looked for after the last.
TEST_F(CountBook, BoxesLiveTheirDaysOfCountingWhateverTheWallClockDoes) {
    const struct {
        const char* what;
        std::vector<long long> steps; // wall clock at each later start
        bool found;
    } cases[] = {
        {"six days of counting", {T0 + Day, T0 + 2 * Day, T0 + 3 * Day, T0 + 6 * Day}, true},
        {"eight days of counting",
         {T0 + Day, T0 + 2 * Day, T0 + 3 * Day, T0 + 4 * Day, T0 + 5 * Day, T0 + 6 * Day,
          T0 + 7 * Day, T0 + 8 * Day},
         false},
        {"reset to 2000 after a flat battery", {Y2000, Y2000 + 3600}, true},
        {"reset to 2000, then corrected", {Y2000, T0 + 3600}, true},
        {"a year ahead", {T0 + 365 * Day}, true},
        {"a year ahead, then back again", {T0 + 365 * Day, T0 + 3600}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QString::fromStdString(Path()));
        QFile::remove(QString::fromStdString(Path() + "-wal"));
        QFile::remove(QString::fromStdString(Path() + "-shm"));
        {
            auto book = Open(T0);
            book->Save(Row(1, "8699514012375", 1, "A-01"), Box("S1"), T0);
        }
        for (long long wall : c.steps)
            Open(wall);
        auto book = Open(c.steps.back());
        EXPECT_EQ(book->BoxShelf(Box("S1")).has_value(), c.found);
    }
}

// A box counted while the clock showed 2000 is not counted again once the clock is right.
TEST_F(CountBook, ABoxCountedWhileTheClockWasWrongStaysCounted) {
    {
        auto book = Open(T0);
        book->Save(Row(1, "8699514012375", 1, "A-01"), std::nullopt, T0);
    }
    {
        auto book = Open(Y2000);
        book->Save(Row(1, "8699514012375", 2, "A-01"), Box("S2000"), Y2000);
        book->Save(Row(1, "8699514012375", 3, "A-01"), Box("S2027"), T0 + 365 * Day);
    }
    auto book = Open(T0 + 3600);
    EXPECT_EQ(book->BoxShelf(Box("S2000")), "A-01");
    EXPECT_EQ(book->BoxShelf(Box("S2027")), "A-01");
}

TEST_F(CountBook, AShelfCodeWritesTheStoreForgetsTheShelfsBoxesAndKeepsARefusedRow) {
    auto book = Open(T0);
    OpenStore();
    book->ChangeShelf(SDB, "A", T0);
    for (int skod = 1; skod <= 5; ++skod)
        book->Save(Row(skod, "869000000000" + std::to_string(skod), skod, "A"),
                   TBox{Gtin, "S" + std::to_string(skod)}, T0);
    book->ChangeShelf(SDB, "B", T0);
    book->Save(Row(9, "8690000000009", 1, "B"), Box("S9"), T0);
    ExecuteLocalStatement(dir.Path() + "VEvevDB.s3db",
                          "CREATE TRIGGER REFUSE_3 BEFORE UPDATE ON ROBOT "
                          "WHEN NEW.SKOD = 3 BEGIN SELECT RAISE(ABORT, 'üç olmaz'); END");
    book->ChangeShelf(SDB, "A", T0);
    for (int skod = 2; skod <= 4; ++skod)
        book->Save(Row(skod, "869000000000" + std::to_string(skod), 10 + skod, "A"), std::nullopt,
                   T0);

    // Shelf A again: its boxes count again, B's are remembered.
    EXPECT_EQ(book->BoxShelf(Box("S1")), std::nullopt);
    EXPECT_EQ(book->BoxShelf(Box("S9")), "B");

    const TStoreWrite write = book->ChangeShelf(SDB, "C", T0);
    ASSERT_EQ(write.Refused.size(), 1u);
    EXPECT_EQ(write.Refused[0].Row.SKOD, 3);
    EXPECT_EQ(write.Refused[0].Reason, "üç olmaz");
    // The other rows reached the store; the refused one stays counted in the
    // book, and the new shelf is current all the same.
    EXPECT_EQ(book->Shelf(), "C");
    EXPECT_EQ(book->RX().Rows(), std::vector{Row(3, "8690000000003", 13, "A")});
    EXPECT_EQ(
        LocalRows(dir.Path() + "VEvevDB.s3db"),
        (std::vector{Row(1, "8690000000001", 1, "A", 0), Row(2, "8690000000002", 12, "A", 0),
                     Row(3, "8690000000003", 3, "A", 0), Row(4, "8690000000004", 14, "A", 0),
                     Row(5, "8690000000005", 5, "A", 0), Row(9, "8690000000009", 1, "B", 0)}));
    auto reopened = Open(T0);
    EXPECT_EQ(reopened->RX().Rows(), book->RX().Rows());
    EXPECT_EQ(reopened->Shelf(), "C");
}

TEST_F(CountBook, ABookHeldByAnotherProgramIsNeitherReadNorWrittenUntilItCanBe) {
    {
        auto book = Open(T0);
        book->Save(Row(1, "8699514012375", 2, "A"), std::nullopt, T0);
    }
    const std::string before = LocalTableText(Path(), "RX");
    StoreHolder other(Path(), StoreHolder::Kind::Writer);
    auto book = Open(T0);
    EXPECT_FALSE(book->Loaded());
    EXPECT_FALSE(book->UnreadReason().empty());
    EXPECT_TRUE(book->RX().Rows().empty());
    OpenStore();
    EXPECT_THROW(book->ChangeShelf(SDB, "B", T0), TDatabaseError);
    EXPECT_THROW(book->Save(Row(2, "8699532012746", 1, "A"), std::nullopt, T0), TDatabaseError);
    EXPECT_THROW(book->WriteRows(SDB, T0), TDatabaseError);
    EXPECT_FALSE(book->Ready(T0));
    other.Release();
    EXPECT_EQ(LocalTableText(Path(), "RX"), before);
    ASSERT_TRUE(book->Ready(T0));
    EXPECT_EQ(book->RX().Rows(), std::vector{Row(1, "8699514012375", 2, "A")});
    EXPECT_TRUE(LocalRows(dir.Path() + "VEvevDB.s3db").empty());
}

TEST_F(CountBook, AFileThatIsNoBookIsSetAsideWholeAndANewOneBegins) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"garbage",
         [](const std::string& path) {
             TempProgramDir::WriteFile(
                 path, "Bu dosya bir veritabanı değil, ama yeterince uzun bir metin olsun diye "
                       "uzatıldı; silinmemeli.\n");
         }},
        {"another schema",
         [](const std::string& path) {
             ExecuteLocalSql(path, "CREATE TABLE RX (A INTEGER, B TEXT); INSERT INTO RX "
                                   "VALUES (1, 'x')");
         }},
        {"a directory",
         [](const std::string& path) { QDir().mkpath(QString::fromStdString(path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir fresh;
        const std::string path = fresh.Path() + CountBookFileName;
        c.make(path);
        TCountBook book;
        book.Configure(fresh.Path(), 7);
        const TBookRead read = book.Read(T0);
        ASSERT_TRUE(book.Loaded()) << book.UnreadReason();
        EXPECT_FALSE(read.SetAsideReason.empty());
        ASSERT_FALSE(read.SetAsideAs.empty());
        EXPECT_TRUE(read.SetAsideAs.ends_with(".bad"));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(read.SetAsideAs)));
        book.Save(Row(1, "8699514012375", 1, "A"), Box("S1"), T0);
        EXPECT_EQ(book.BoxShelf(Box("S1")), "A");
    }
}

TEST_F(CountBook, AnOldBoxMemoryIsTakenInOnceAndADamagedOneSetAside) {
    const std::string old = dir.Path() + OldSerialMemoryFileName;
    ExecuteLocalSql(old, "CREATE TABLE SERI (GTIN TEXT NOT NULL, SERINO TEXT NOT NULL, RAF TEXT "
                         "NOT NULL, ZAMAN INTEGER NOT NULL, PRIMARY KEY (GTIN, SERINO));"
                         "INSERT INTO SERI VALUES ('08699514012375','OLD','A-01'," +
                             std::to_string(T0 - 2 * Day) +
                             ");"
                             "INSERT INTO SERI VALUES ('08699514012375','GONE','A-01'," +
                             std::to_string(T0 - 9 * Day) +
                             ");"
                             "INSERT INTO SERI VALUES ('08699514012375','AHEAD','A-02'," +
                             std::to_string(T0 + 300 * Day) + ")");
    {
        auto book = Open(T0);
        EXPECT_EQ(book->BoxShelf(Box("OLD")), "A-01");
        EXPECT_EQ(book->BoxShelf(Box("GONE")), std::nullopt);
        // A time in the future counts as now: remembered its days, not for a year.
        EXPECT_EQ(book->BoxShelf(Box("AHEAD")), "A-02");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(old)));
    for (int day = 1; day <= 8; ++day)
        Open(T0 + day * Day);
    EXPECT_EQ(Open(T0 + 8 * Day)->BoxShelf(Box("AHEAD")), std::nullopt);

    TempProgramDir::WriteFile(old, "bozuk bir dosya, veritabanı değil; yeterince uzun bir metin");
    auto book = Open(T0 + 9 * Day);
    ASSERT_TRUE(book->Loaded());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(old)));
    EXPECT_FALSE(QDir(QString::fromStdString(dir.Path()))
                     .entryList({QString(OldSerialMemoryFileName) + ".*.bad"})
                     .isEmpty());
}

TEST_F(CountBook, DaysZeroRemembersNoBox) {
    auto book = Open(T0, 0);
    book->Save(Row(1, "8699514012375", 1, "A-01"), Box("S1"), T0);
    EXPECT_EQ(book->BoxShelf(Box("S1")), std::nullopt);
    EXPECT_TRUE(LocalTableText(Path(), "SERI").empty());
}

} // namespace
