// The shelf list through the real window: opened by a tap on the shelf line,
// a row chosen by a tap, closed by Esc, a tap elsewhere or a scan.

#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"
#include "ui/scan_memo.h"
#include "ui/shelf_list.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr const char* Metformin = "8699788013856"; // SKOD 5

struct Line {
    std::string name, barcode, quantity;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& l, std::ostream* os) {
    *os << "{" << l.name << ", " << l.barcode << ", " << l.quantity << "}";
}

class ShelfListTest : public testing::Test {
  protected:
    void SetUp() override { window = program.Start(); }

    void Scan(const std::string& code) { TypeScan(window.get(), code); }
    void TapShelf() { QTest::mouseClick(window->LRAF, Qt::LeftButton); }
    TShelfList& List() { return *window->ShelfList; }
    std::vector<Line> Lines() {
        std::vector<Line> lines;
        for (int i = 0; i < List().List->count(); ++i) {
            const QListWidgetItem* item = List().List->item(i);
            lines.push_back({item->text().toStdString(),
                             item->data(Qt::UserRole).toString().toStdString(),
                             item->data(Qt::UserRole + 1).toString().toStdString()});
        }
        return lines;
    }
    void TapLine(int row) {
        QListWidget* list = List().List;
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window;
};

TEST_F(ShelfListTest, ShowsTheShelfsRowsAndAChosenRowTakesPlusAndMinus) {
    TapShelf();
    ASSERT_TRUE(List().IsOpen());
    EXPECT_EQ(Lines(), (std::vector<Line>{{ShelfEmptyText, "", ""}}));
    // The line that says so is no row to choose.
    TapLine(0);
    EXPECT_TRUE(List().IsOpen());
    QTest::keyClick(window->Memo1, Qt::Key_Escape);
    EXPECT_FALSE(List().IsOpen());

    Scan("@A-01");
    Scan(ParasetamolBarcode);
    Scan(AmoksisilinBarcode);
    Scan(AmoksisilinBarcode);
    Scan(IbuprofenBarcode);
    TapShelf();
    ASSERT_TRUE(List().IsOpen());
    EXPECT_EQ(Lines(), (std::vector<Line>{
                           {"İBUPROFEN 400 MG 20 FİLM KAPLI TABLET", IbuprofenBarcode, "1"},
                           {"AMOKSİSİLİN 1000 MG 16 FİLM TABLET", AmoksisilinBarcode, "2"},
                           {"PARASETAMOL 500 MG 20 TABLET", ParasetamolBarcode, "1"},
                       }));
    for (int i = 0; i < List().List->count(); ++i)
        EXPECT_GE(List().List->visualItemRect(List().List->item(i)).height(), 32);
    // Within the window, below the shelf line, above the scanner input line.
    EXPECT_GE(List().y(),
              window->LRAF->mapTo(window.get(), QPoint(0, 0)).y() + window->LRAF->height());
    EXPECT_LE(List().geometry().bottom(), window->Memo1->y());

    TapLine(1);
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    EXPECT_EQ(window->LBARKOD->text().toStdString(), AmoksisilinBarcode);
    EXPECT_EQ(window->EdMIKTAR->text().toStdString(), "2");
    QTest::mouseClick(window->BArttir, Qt::LeftButton);
    QTest::mouseClick(window->BArttir, Qt::LeftButton);
    EXPECT_EQ(window->EdMIKTAR->text().toStdString(), "4");
    TapShelf();
    EXPECT_EQ(Lines()[1], (Line{"AMOKSİSİLİN 1000 MG 16 FİLM TABLET", AmoksisilinBarcode, "4"}));
    QTest::keyClick(window->Memo1, Qt::Key_Escape);

    Scan("@A-02");
    EXPECT_EQ(LocalRows(program.StorePath()),
              (std::vector{Row(1, ParasetamolBarcode, 1, "A-01", 0),
                           Row(2, AmoksisilinBarcode, 4, "A-01", 0),
                           Row(3, IbuprofenBarcode, 1, "A-01", 0)}));
    EXPECT_TRUE(boxes.Texts().empty());
}

// A line taken back before it is written: the cross at its right end, then a
// confirmation. Declined, it stays; confirmed, it leaves RX and the book and
// never reaches the store. The totals count what the list holds.
TEST_F(ShelfListTest, ALineTakenBackIsNeverWrittenAndTheTotalsFollow) {
    Scan("@A-01");
    Scan(ParasetamolBarcode);
    Scan(AmoksisilinBarcode);
    Scan(AmoksisilinBarcode);
    TapShelf();
    EXPECT_EQ(List().Totals->text().toStdString(), "Ürün: 2   Paket: 3");
    const auto tapCross = [&](int row) {
        QListWidget* list = List().List;
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(rect.right() - TShelfList::RemoveWidth / 2, rect.center().y()));
    };
    boxes.Answer = [](const std::string&) { return false; };
    tapCross(0);
    ASSERT_EQ(boxes.Questions().size(), 1u);
    EXPECT_EQ(boxes.Questions()[0].rfind(RemoveLineQuestion, 0), 0u) << boxes.Questions()[0];
    EXPECT_EQ(window->RX().Rows().size(), 2u);

    TapShelf();
    boxes.Answer = [](const std::string&) { return true; };
    tapCross(0);
    // Open again without it.
    ASSERT_TRUE(List().IsOpen());
    EXPECT_EQ(Lines(), (std::vector<Line>{
                           {"PARASETAMOL 500 MG 20 TABLET", ParasetamolBarcode, "1"},
                       }));
    EXPECT_EQ(List().Totals->text().toStdString(), "Ürün: 1   Paket: 1");
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 1, "A-01")});
    EXPECT_EQ(window->Book().FileRows(), window->RX().Rows());
    QTest::keyClick(window->Memo1, Qt::Key_Escape);
    Scan("@A-02");
    EXPECT_EQ(LocalRows(program.StorePath()),
              std::vector{Row(1, ParasetamolBarcode, 1, "A-01", 0)});
    EXPECT_TRUE(boxes.Texts().empty());
}

// After a failed write the old shelf's rows wait in RX: they are not the new shelf's.
TEST_F(ShelfListTest, ListsOnlyTheCurrentShelfsRows) {
    ExecuteLocalStatement(program.StorePath(),
                          "CREATE TRIGGER REFUSE_2 BEFORE INSERT ON ROBOT WHEN NEW.SKOD = 2 "
                          "BEGIN SELECT RAISE(ABORT, 'SKOD 2 kabul edilmedi'); END");
    Scan("@A");
    Scan(AmoksisilinBarcode);
    Scan("@B");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    ASSERT_EQ(window->RX().Rows().size(), 1u);
    Scan(IbuprofenBarcode);
    Scan(IbuprofenBarcode);
    TapShelf();
    EXPECT_EQ(Lines(), (std::vector<Line>{
                           {"İBUPROFEN 400 MG 20 FİLM KAPLI TABLET", IbuprofenBarcode, "2"}}));
}

// A row chosen while a lookup is out waits for its answer, like a plus press:
// the answer's product is counted, then the chosen row is shown with its count
// as RX holds it then, and plus sets that row.
TEST_F(ShelfListTest, ARowChosenWhileALookupIsOutTakesThePlusAfterTheAnswer) {
    Scan("@A-01");
    Scan(ParasetamolBarcode);
    Scan(AmoksisilinBarcode);
    ASSERT_TRUE(Settle(*window));
    const struct {
        const char* name;
        int chosen; // the line chosen, the row counted last first
        int shownSkod;
        std::vector<TRxRow> rx;
    } rounds[] = {
        {"another product chosen",
         0,
         2,
         {Row(1, ParasetamolBarcode, 2, "A-01"), Row(2, AmoksisilinBarcode, 2, "A-01")}},
        {"the product of the lookup chosen",
         1,
         1,
         {Row(1, ParasetamolBarcode, 4, "A-01"), Row(2, AmoksisilinBarcode, 2, "A-01")}},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        TypeScan(window.get(), ParasetamolBarcode, false);
        QTest::keyClick(window->Memo1, Qt::Key_Return);
        ASSERT_TRUE(window->Workflow().Waiting());
        TapShelf();
        ASSERT_TRUE(List().IsOpen());
        TapLine(round.chosen);
        EXPECT_FALSE(List().IsOpen());
        QTest::mouseClick(window->BArttir, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Workflow().Waiting(); }, 30000));
        EXPECT_EQ(window->Screen().LSTOKADITag, round.shownSkod);
        EXPECT_EQ(window->RX().Rows(), round.rx);
        EXPECT_EQ(window->Book().FileRows(), round.rx);
        EXPECT_EQ(window->EdMIKTAR->text().toStdString(),
                  std::to_string(static_cast<int>(round.rx[round.shownSkod - 1].MIKTAR)));
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ShelfListTest, ClosesAtEscATapElsewhereOrAScan) {
    Scan("@A-01");
    for (const char* code :
         {ParasetamolBarcode, AmoksisilinBarcode, IbuprofenBarcode, "8699717013483", Metformin})
        Scan(code);

    // Five rows are more than the list shows at once: it scrolls to the last.
    TapShelf();
    ASSERT_TRUE(List().IsOpen());
    EXPECT_EQ(Lines().size(), 5u);
    EXPECT_GT(List().List->verticalScrollBar()->maximum(), 0);
    TapLine(4);
    EXPECT_EQ(window->Screen().LSTOKADITag, 1);

    // Esc closes it and types nothing into the scanner input line.
    TapShelf();
    ASSERT_TRUE(List().IsOpen());
    QTest::keyClick(window->Memo1, Qt::Key_Escape);
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(window->Memo1->Text(), "");
    EXPECT_EQ(window->Screen().LSTOKADITag, 1);

    // A tap elsewhere closes it and does nothing else (the title band's tap
    // would open the status box); a tap on the shelf line too.
    for (QWidget* elsewhere :
         {static_cast<QWidget*>(window->Image1), static_cast<QWidget*>(window->LblCon1),
          static_cast<QWidget*>(window->LRAF)}) {
        TapShelf();
        ASSERT_TRUE(List().IsOpen());
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        EXPECT_FALSE(List().IsOpen());
    }
    EXPECT_TRUE(boxes.Texts().empty());
    // The next tap is the operator's own again: the status box.
    QTest::mouseClick(window->LblCon1, Qt::LeftButton);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].starts_with("Gönderilmeyi bekleyen kayıt: ")) << boxes.Texts()[0];
    EXPECT_TRUE(window->Memo1->hasFocus());

    // A scan closes it and is counted as ever.
    TapShelf();
    ASSERT_TRUE(List().IsOpen());
    Scan(AmoksisilinBarcode);
    EXPECT_FALSE(List().IsOpen());
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    EXPECT_EQ(window->EdMIKTAR->text().toStdString(), "2");
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

} // namespace
