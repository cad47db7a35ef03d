// The local store held by another process beyond the busy timeout: the write
// reports, the counted rows stay, and once the other process lets go the next
// write succeeds. Nothing is lost, at a shelf scan or at the close.

#include "scan/scan_workflow.h"
#include "store/count_book.h"
#include "store/robot_store.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/robot_rows.h"
#include "support/store_holder.h"
#include "support/window_fixture.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

std::string Shown(QLabel* label) {
    return label->text().toStdString();
}

class BusyStore : public testing::Test {
  protected:
    std::unique_ptr<TFrmMain> Start() {
        auto window = program.Start();
        window->Timer1.stop();
        return window;
    }
    std::vector<TRxRow> Stored() const { return LocalRows(program.StorePath()); }

    InfoBoxRecorder boxes;
    TestProgram program;
};

TEST_F(BusyStore, AShelfWriteBehindAnotherWriterReportsAndKeepsItsRows) {
    auto window = Start();
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), ParasetamolBarcode);
    TypeScan(window.get(), ParasetamolBarcode);
    {
        StoreHolder other(program.StorePath(), StoreHolder::Kind::Writer);
        TypeScan(window.get(), "@B");
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], std::string(StoreFailedMessage) + "database is locked");
        EXPECT_EQ(Shown(window->LRAF), "A");
        EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 2, "A")});
        TypeScan(window.get(), IbuprofenBarcode);
    }
    TypeScan(window.get(), "@B");
    EXPECT_EQ(Shown(window->LRAF), "B");
    EXPECT_TRUE(window->RX().Rows().empty());
    EXPECT_EQ(Stored(), (std::vector{Row(1, ParasetamolBarcode, 2, "A", 0),
                                     Row(3, IbuprofenBarcode, 1, "A", 0)}));
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// A store in a rollback journal (the other process read it before the window
// could switch it to its own journal): the commit waits for the reader, fails,
// is undone, and the store is not left inside a transaction. Nothing was
// written, so the shelf stays: its counts are not left behind under another.
TEST_F(BusyStore, ACommitThatFailsIsUndoneAndTheNextWriteWorks) {
    StoreHolder reader(program.StorePath(), StoreHolder::Kind::Reader);
    auto window = Start();
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), ParasetamolBarcode);
    TypeScan(window.get(), "@B");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind(StoreFailedMessage, 0), 0u) << boxes.Texts()[0];
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 1, "A")});
    reader.Release();
    EXPECT_TRUE(Stored().empty());

    EXPECT_EQ(Shown(window->LRAF), "A");

    TypeScan(window.get(), AmoksisilinBarcode);
    TypeScan(window.get(), "@C");
    EXPECT_EQ(Stored(), (std::vector{Row(1, ParasetamolBarcode, 1, "A", 0),
                                     Row(2, AmoksisilinBarcode, 1, "A", 0)}));
    EXPECT_TRUE(window->RX().Rows().empty());
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// Closing while another process holds the store: the operator is told, the
// rows wait in the journal, and the next start goes on with them.
TEST_F(BusyStore, RowsThatCannotBeWrittenAtTheCloseComeBackAtTheNextStart) {
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), IbuprofenBarcode);
        StoreHolder other(program.StorePath(), StoreHolder::Kind::Writer);
        EXPECT_TRUE(window->close());
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0],
                  std::string(StoreFailedMessage) + "database is locked\r\n" + RowsKeptMessage);
    }
    EXPECT_TRUE(Stored().empty());

    auto window = Start();
    EXPECT_EQ(window->RX().Rows(),
              (std::vector{Row(1, ParasetamolBarcode, 1, "A"), Row(3, IbuprofenBarcode, 1, "A")}));
    EXPECT_EQ(Shown(window->LRAF), "A");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(Stored(), (std::vector{Row(1, ParasetamolBarcode, 1, "A", 0),
                                     Row(3, IbuprofenBarcode, 1, "A", 0)}));
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// The journal held by another process beyond the busy timeout: the count is
// refused with the reason, and the one before it stays.
TEST_F(BusyStore, AJournalHeldBeyondTheTimeoutRefusesTheCount) {
    auto window = Start();
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), ParasetamolBarcode);
    {
        StoreHolder other(program.Dir.Path() + CountBookFileName, StoreHolder::Kind::Writer);
        TypeScan(window.get(), ParasetamolBarcode);
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0],
                  std::string(CountNotSavedMessage) + ": başka bir program kullanıyor");
        EXPECT_EQ(Shown(window->LBARKOD), NotCountedText);
        EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 1, "A")});
    }
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "2");
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 2, "A")});
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// Another process holding the store does not stop the counting: the journal
// is the program's own.
TEST_F(BusyStore, ScansGoOnWhileAnotherProcessHoldsTheStore) {
    auto window = Start();
    StoreHolder other(program.StorePath(), StoreHolder::Kind::Writer);
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), ParasetamolBarcode);
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "2");
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 2, "A")});
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
