// Each Karekod box counted once, through the real window: codes typed as key
// events, the memory of the boxes in its SQLite file beside the local store,
// the counts read back from the store after the next shelf code.

#include "store/count_book.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/kill_trial.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"
#include "ui/scan_memo.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// A Parasetamol box (GTIN 08699514012375) with the given serial number.
std::string Box(const std::string& serial) {
    const std::string gs = "\x1d";
    return "010869951401237521" + serial + gs + "1728033110PL2403A";
}
// A Parasetamol Karekod whose serial field is empty (lot first, nothing after 21).
const std::string NoSerial = std::string("010869951401237510PL2403A") + "\x1d" + "1728033121";

// Actions between scans.
const std::string Restart = "<restart>";       // the window closed and started again
const std::string EightDaysLater = "<8 days>"; // the boxes remembered were counted 8 days ago
const std::string Plus = "<plus>";             // the plus button

struct Step {
    std::string code;
    int miktar = 0; // the quantity shown after a product code
    // The shelf the warning names (it stays until the next code); empty when the box counts.
    std::string counted;
};

struct Case {
    const char* name;
    std::string scanSection; // config.ini's [scan] lines
    bool offline;            // the server closed: the catalogue finds the products
    std::vector<Step> steps;
    std::vector<TRxRow> stored; // ROBOT after the last shelf code "@END"
};

TRxRow Parasetamol(double miktar, const std::string& raf) {
    return Row(1, ParasetamolBarcode, miktar, raf, 0);
}

const std::vector<Case> Cases = {
    {"the same serial three times on one shelf, then plus",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {Box("S1"), 1, "A-01"}, {Box("S1"), 1, "A-01"}, {Plus, 2, "A-01"}},
     {Parasetamol(2, "A-01")}},
    {"a box scanned twice and a second box of the product",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {Box("S1"), 1, "A-01"}, {Box("S2"), 2}},
     {Parasetamol(2, "A-01")}},
    {"the same serial on another shelf",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {"@A-02"}, {Box("S1"), 0, "A-01"}, {Box("S2"), 1}},
     {Parasetamol(1, "A-01"), Parasetamol(1, "A-02")}},
    {"a Karekod without a serial",
     "",
     false,
     {{"@A-01"}, {NoSerial, 1}, {NoSerial, 2}, {NoSerial, 3}},
     {Parasetamol(3, "A-01")}},
    {"a linear barcode twice",
     "",
     false,
     {{"@A-01"}, {ParasetamolBarcode, 1}, {ParasetamolBarcode, 2}},
     {Parasetamol(2, "A-01")}},
    {"the check turned off",
     "serial_memory_days=0\n",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {Box("S1"), 2}, {Restart}, {"@A-02"}, {Box("S1"), 1}},
     {Parasetamol(2, "A-01"), Parasetamol(1, "A-02")}},
    {"after a restart",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {Restart}, {"@A-02"}, {Box("S1"), 0, "A-01"}, {Box("S2"), 1}},
     {Parasetamol(1, "A-01"), Parasetamol(1, "A-02")}},
    {"past serial_memory_days",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {EightDaysLater}, {Box("S1"), 2}, {Box("S1"), 2, "A-01"}},
     {Parasetamol(2, "A-01")}},
    {"within serial_memory_days, across a restart",
     "serial_memory_days=10\n",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {EightDaysLater}, {Restart}, {"@B"}, {Box("S1"), 0, "A-01"}},
     {Parasetamol(1, "A-01")}},
    {"a shelf opened again is counted afresh",
     "",
     false,
     {{"@A-01"}, {Box("S1"), 1}, {Box("S2"), 2}, {"@A-01"}, {Box("S1"), 1}, {Box("S1"), 1, "A-01"}},
     {Parasetamol(1, "A-01")}},
    {"offline, the catalogue answering",
     "",
     true,
     {{"@A-01"}, {Box("S1"), 1}, {Box("S1"), 1, "A-01"}, {Box("S2"), 2}},
     {Parasetamol(2, "A-01")}},
};

class BoxOnce : public testing::Test {
  protected:
    void Start() {
        window = program->Start();
        window->Workflow().Beep = [this] { ++beeps; };
        window->Workflow().CountedBeep = [this] { ++countedBeeps; };
    }
    void Scan(const std::string& code) { TypeScan(window.get(), code); }
    std::string Shown(QLabel* label) const { return label->text().toStdString(); }
    // A table of the book as the file holds it (RX: with when each entry was written).
    std::string BookText(const char* table = "RX") const {
        return LocalTableText(program->Dir.Path() + CountBookFileName, table);
    }

    InfoBoxRecorder boxes;
    std::unique_ptr<TestProgram> program;
    std::unique_ptr<TFrmMain> window;
    int beeps = 0;
    int countedBeeps = 0;
};

TEST_F(BoxOnce, EachKarekodBoxCountsOnce) {
    for (const Case& k : Cases) {
        SCOPED_TRACE(k.name);
        window.reset();
        program = std::make_unique<TestProgram>();
        if (!k.scanSection.empty())
            program->Dir.Write("config.ini",
                               program->Dir.Read("config.ini") + "[scan]\n" + k.scanSection);
        beeps = countedBeeps = 0;
        Start();
        if (k.offline) {
            // The start-up's attach made the catalogue.
            ASSERT_TRUE(Settle(*window));
            window->Server().Disconnect();
            window->DBAfterDisconnect();
        }
        int warnings = 0;
        for (std::size_t i = 0; i < k.steps.size(); ++i) {
            const Step& step = k.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            if (step.code == Restart) {
                ASSERT_TRUE(window->close());
                window.reset();
                Start();
                continue;
            }
            if (step.code == EightDaysLater) {
                ExecuteLocalSql(program->Dir.Path() + CountBookFileName,
                                "UPDATE SERI SET ZAMAN = ZAMAN - 8 * 86400");
                continue;
            }
            const std::string journalBefore = BookText();
            const std::vector<TRxRow> rxBefore = window->RX().Rows();
            if (step.code == Plus)
                QTest::mouseClick(window->BArttir, Qt::LeftButton);
            else
                Scan(step.code);
            if (step.code.starts_with("@"))
                continue;
            // A box refused leaves RX and its book untouched; a count is in
            // the book before it is shown.
            if (!step.counted.empty() && step.code != Plus) {
                EXPECT_EQ(BookText(), journalBefore);
                EXPECT_EQ(window->RX().Rows(), rxBefore);
            } else {
                EXPECT_NE(BookText(), journalBefore);
            }
            EXPECT_EQ(window->Book().FileRows(), window->RX().Rows());
            EXPECT_EQ(Shown(window->LBARKOD), step.counted.empty()
                                                  ? std::string(ParasetamolBarcode)
                                                  : "BU KUTU SAYILDI: " + step.counted);
            EXPECT_EQ(window->Screen().LSTOKADITag, 1);
            EXPECT_EQ(window->Screen().FromCatalogue, k.offline);
            EXPECT_EQ(Shown(window->LSTOKADI), "PARASETAMOL 500 MG");
            // A box refused where its product has no count shows no quantity.
            EXPECT_EQ(Shown(window->EdMIKTAR), step.miktar ? std::to_string(step.miktar) : "");
            if (!step.counted.empty() && step.code != Plus)
                ++warnings;
            EXPECT_EQ(countedBeeps, warnings);
        }
        Scan("@END");
        EXPECT_EQ(LocalRows(program->StorePath()), k.stored);
        EXPECT_EQ(beeps, 0);
        EXPECT_TRUE(boxes.Texts().empty());
        // Turned off, nothing is remembered.
        if (k.scanSection == "serial_memory_days=0\n") {
            EXPECT_TRUE(BookText("SERI").empty());
        }
    }
}

// Codes typed while a lookup is out wait for its answer and are checked in
// their turn: the box twice in the queue counts once, a plus press in between
// sets the count, and the last box, refused, shows the count RX holds.
TEST_F(BoxOnce, BoxesQueuedWhileALookupIsOutAreCheckedInTheirTurn) {
    program = std::make_unique<TestProgram>();
    Start();
    ASSERT_TRUE(Settle(*window));
    Scan("@A-01");
    TypeScan(window.get(), Box("S1"), false);
    QTest::keyClick(window->Memo1, Qt::Key_Return);
    ASSERT_TRUE(window->Workflow().Waiting());
    for (const std::string& code : {Box("S1"), Box("S2"), Plus, Box("S2")}) {
        if (code == Plus) {
            QTest::mouseClick(window->BArttir, Qt::LeftButton);
            continue;
        }
        TypeScan(window.get(), code, false);
        QTest::keyClick(window->Memo1, Qt::Key_Return);
    }
    ASSERT_TRUE(window->Workflow().Waiting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Workflow().Waiting(); }, 30000));

    EXPECT_EQ(Shown(window->LBARKOD), "BU KUTU SAYILDI: A-01");
    EXPECT_EQ(Shown(window->EdMIKTAR), "3");
    EXPECT_EQ(countedBeeps, 2);
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 3, "A-01")});
    EXPECT_EQ(window->Book().FileRows(), window->RX().Rows());
    Scan("@END");
    EXPECT_EQ(LocalRows(program->StorePath()), std::vector{Parasetamol(3, "A-01")});
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(boxes.Texts().empty());
}

// A box counted is remembered as durably as its count: the window killed
// right after it starts again with the count and still refuses the box.
TEST(BoxOnceKilled, ABoxCountedBeforeAKillIsRefusedAfterTheRestart) {
    TestProgram program;
    program.Dir.Write("config.ini",
                      program.Dir.Read("config.ini") + "[catalogue]\nmax_age_hours=0\n");
    const auto state = [](int miktar) {
        return "A-01|1,A-01," + std::to_string(miktar) + "," + ParasetamolBarcode + ",;";
    };
    {
        ScanDriver driver(program.Dir.Path());
        for (const std::string& code : {std::string("@A-01"), Box("S1"), Box("S2")})
            ASSERT_TRUE(driver.Do("scan " + code));
        EXPECT_EQ(driver.State(), state(2));
        driver.Kill();
    }
    ScanDriver driver(program.Dir.Path());
    EXPECT_EQ(driver.State(), state(2));
    for (const char* serial : {"S1", "S2"}) {
        ASSERT_TRUE(driver.Do("scan " + Box(serial)));
        EXPECT_EQ(driver.State(), state(2)) << serial;
    }
    ASSERT_TRUE(driver.Do("scan " + Box("S3")));
    EXPECT_EQ(driver.State(), state(3));
    ASSERT_TRUE(driver.Do("close"));
    EXPECT_EQ(LocalRows(program.StorePath()), std::vector{Parasetamol(3, "A-01")});
    for (const std::string& line : driver.Lines())
        EXPECT_FALSE(line.starts_with("box ")) << line;
}

} // namespace
