// Shelf and product scans through the real window: codes typed as key events,
// the quantity buttons clicked with the mouse, the rows read back from the
// local store file and the host database.

#include "config/settings.h"
#include "store/robot_store.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// Main barcodes of the demo products SKOD 1 to 5.
constexpr const char* Product[] = {
    "", ParasetamolBarcode, AmoksisilinBarcode, IbuprofenBarcode, "8699717013483", "8699788013856"};

TRxRow Row(int skod, double miktar, const std::string& raf,
           std::optional<std::int16_t> durum = std::nullopt) {
    return TRxRow{skod, Product[skod], miktar, raf, durum};
}

class ScanWorkflow : public testing::Test {
  protected:
    void Start(const TestProgram::Options& options = {}) {
        // One program directory at a time: the old one takes the settings with it.
        window.reset();
        program.reset();
        program = std::make_unique<TestProgram>(options);
        if (beforeStart)
            beforeStart(*program);
        window = program->Start();
    }
    void SetUp() override { Start(); }

    void Scan(const std::string& code) { TypeScan(window.get(), code); }
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    std::string Shown(QLabel* label) const { return label->text().toStdString(); }
    std::vector<TRxRow> Rx() const { return window->RX().Rows(); }
    std::vector<TRxRow> Stored() const { return LocalRows(program->StorePath()); }

    InfoBoxRecorder boxes;
    std::function<void(TestProgram&)> beforeStart;
    std::unique_ptr<TestProgram> program;
    std::unique_ptr<TFrmMain> window;
};

TEST_F(ScanWorkflow, CountsAShelfAndWritesItAtTheNextShelf) {
    Scan("@A-01");
    EXPECT_EQ(Shown(window->LRAF), "A-01");
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");

    // The linear code, the Karekod and a further barcode of one product.
    Scan(ParasetamolBarcode);
    Scan(ParasetamolKarekod);
    Scan(ParasetamolOther);
    EXPECT_EQ(Shown(window->LBARKOD), ParasetamolOther);
    EXPECT_EQ(Shown(window->EdMIKTAR), "3");
    EXPECT_EQ(Rx(), std::vector{Row(1, 3, "A-01")});

    // Plus and minus set the shown product's count.
    Scan(AmoksisilinBarcode);
    Click(window->BArttir);
    Click(window->BArttir);
    Click(window->BAzalt);
    EXPECT_EQ(Shown(window->EdMIKTAR), "2");
    EXPECT_EQ(Rx(), (std::vector{Row(1, 3, "A-01"), Row(2, 2, "A-01")}));
    EXPECT_TRUE(Stored().empty());

    Scan("@A-02");
    EXPECT_EQ(Stored(), (std::vector{Row(1, 3, "A-01", 0), Row(2, 2, "A-01", 0)}));
    EXPECT_TRUE(Rx().empty());
    EXPECT_EQ(Shown(window->LRAF), "A-02");
    EXPECT_EQ(Shown(window->LBARKOD), "");
    EXPECT_EQ(Shown(window->LSTOKADI), "");
    EXPECT_EQ(window->Screen().LSTOKADITag, 0);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ScanWorkflow, ShelvesKeepTheirOwnRowsAndTheCountStopsAt9999) {
    Scan("@A");
    Scan(ParasetamolBarcode);
    Scan(ParasetamolBarcode);
    Scan("@B");
    Scan(ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    // The current shelf's own code again writes and empties RX; the shelf
    // line says that its count restarts.
    Scan("@B");
    EXPECT_EQ(Stored(), (std::vector{Row(1, 2, "A", 0), Row(1, 1, "B", 0)}));
    EXPECT_TRUE(Rx().empty());
    EXPECT_EQ(Shown(window->LRAF), std::string("B (") + ShelfRestartsText + ")");

    Scan(ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    window->SetMiktar(9995);
    Click(window->Check10);
    Click(window->BArttir);
    EXPECT_EQ(Rx(), std::vector{Row(1, 9999, "B")});
    Scan(ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "9999");
    EXPECT_EQ(Rx(), std::vector{Row(1, 9999, "B")});
    Scan("@C");
    EXPECT_EQ(Stored(), (std::vector{Row(1, 2, "A", 0), Row(1, 9999, "B", 0)}));
}

TEST_F(ScanWorkflow, WithoutAShelfProductsAreShownButNotCounted) {
    const auto shownNotCounted = [&](const char* when) {
        SCOPED_TRACE(when);
        Scan(AmoksisilinBarcode);
        Scan(AmoksisilinBarcode);
        EXPECT_EQ(Shown(window->LBARKOD), AmoksisilinBarcode);
        EXPECT_NE(Shown(window->LSTOKADI), "");
        EXPECT_EQ(window->Screen().LSTOKADITag, 2);
        EXPECT_EQ(Shown(window->EdMIKTAR), "1");
        Click(window->BArttir);
        Click(window->BArttir);
        Click(window->BAzalt);
        EXPECT_EQ(Shown(window->EdMIKTAR), "2");
        EXPECT_TRUE(Rx().empty());
    };
    shownNotCounted("before any shelf");

    Scan("@A");
    Scan(IbuprofenBarcode);
    // The separator alone: RX is written and no shelf is current.
    Scan("@");
    EXPECT_EQ(Stored(), std::vector{Row(3, 1, "A", 0)});
    EXPECT_EQ(Shown(window->LRAF), "");
    shownNotCounted("after the separator alone");
    Scan("@");
    EXPECT_EQ(Stored(), std::vector{Row(3, 1, "A", 0)});
    EXPECT_TRUE(boxes.Texts().empty());
}

// A row's database error (a trigger of the local store refuses SKOD 3) holds
// back no other row: the rest are written, the refused one stays counted on
// the handheld, is told once with its product and shelf, and goes at a later
// shelf code once the store takes it.
TEST_F(ScanWorkflow, ARowErrorHoldsBackNoOtherRowAndIsKeptForTheNextShelf) {
    ExecuteLocalStatement(program->StorePath(),
                          "CREATE TRIGGER REFUSE_3 BEFORE INSERT ON ROBOT WHEN NEW.SKOD = 3 "
                          "BEGIN SELECT RAISE(ABORT, 'SKOD 3 kabul edilmedi'); END");
    Scan("@A");
    for (int skod = 1; skod <= 5; ++skod)
        Scan(Product[skod]);
    Scan("@B");

    const std::string told = std::string(StoreFailedMessage) + "SKOD 3 kabul edilmedi\r\n" +
                             RowRefusedText + IbuprofenBarcode + " (3), raf A";
    EXPECT_EQ(boxes.Texts(), std::vector{told});
    EXPECT_EQ(Stored(), (std::vector{Row(1, 1, "A", 0), Row(2, 1, "A", 0), Row(4, 1, "A", 0),
                                     Row(5, 1, "A", 0)}));
    EXPECT_EQ(Rx(), std::vector{Row(3, 1, "A")});
    EXPECT_EQ(Shown(window->LRAF), "B");
    // Refused again at the next shelf code: not told twice.
    Scan("@B2");
    EXPECT_EQ(boxes.Texts().size(), 1u);

    // The rows written changed in the store: written again, they would be put back.
    ExecuteLocalSql(program->StorePath(), "DROP TRIGGER REFUSE_3; UPDATE ROBOT SET MIKTAR = 50");
    Scan("@C");
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(Stored(), (std::vector{Row(1, 50, "A", 0), Row(2, 50, "A", 0), Row(3, 1, "A", 0),
                                     Row(4, 50, "A", 0), Row(5, 50, "A", 0)}));
    EXPECT_TRUE(Rx().empty());
    EXPECT_EQ(Shown(window->LRAF), "C");
}

// After a failed write the refused row stays in RX for the old shelf; a
// product of the old shelf scanned on the new shelf starts a row of its own
// there, so no count moves from one shelf to the other.
TEST_F(ScanWorkflow, AfterAFailedWriteEachShelfKeepsItsOwnCount) {
    ExecuteLocalStatement(program->StorePath(),
                          "CREATE TRIGGER REFUSE_2 BEFORE INSERT ON ROBOT WHEN NEW.SKOD = 2 "
                          "BEGIN SELECT RAISE(ABORT, 'SKOD 2 kabul edilmedi'); END");
    Scan("@A");
    Scan(ParasetamolBarcode);
    Scan(AmoksisilinBarcode);
    Scan(AmoksisilinBarcode);
    Scan("@B");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // Written on A, and not written (refused): both start anew on B.
    Scan(ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    Scan(AmoksisilinBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    Click(window->BArttir);
    EXPECT_EQ(Rx(), (std::vector{Row(2, 2, "A"), Row(1, 1, "B"), Row(2, 2, "B")}));

    ExecuteLocalSql(program->StorePath(), "DROP TRIGGER REFUSE_2");
    Scan("@C");
    EXPECT_EQ(Stored(), (std::vector{Row(1, 1, "A", 0), Row(1, 1, "B", 0), Row(2, 2, "A", 0),
                                     Row(2, 2, "B", 0)}));
    EXPECT_TRUE(Rx().empty());
}

// A shelf code longer than the 25 bytes a row keeps for it is shown as it is
// kept, never inside a two-byte letter.
TEST_F(ScanWorkflow, ALongShelfCodeIsShownAsItIsStored) {
    // 4 bytes and eleven two-byte letters: byte 25 is the first half of the last letter.
    std::string shelf = "A-01";
    for (int i = 0; i < 11; ++i)
        shelf += "Ş";
    const std::string stored = shelf.substr(0, 24);
    Scan("@" + shelf);
    EXPECT_EQ(Shown(window->LRAF), stored);
    Scan(ParasetamolBarcode);
    Scan("@B");
    EXPECT_EQ(Stored(), std::vector{Row(1, 1, stored, 0)});
}

// The store missing, or a file that is no database: the shelf cannot be written,
// so it stays current with its rows in RX. Closing the window is not refused:
// the rows wait in the journal beside the store, the operator is told, and the
// next start goes on with them.
TEST_F(ScanWorkflow, AStoreThatCannotBeWrittenKeepsTheShelf) {
    const struct {
        const char* name;
        bool localStore;
        const char* contents; // written as VEvevDB.s3db before start
    } cases[] = {
        {"missing", false, nullptr},
        {"not a database", false, "Bu dosya bir veritabanı değil.\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        beforeStart = [&](TestProgram& p) {
            if (k.contents)
                p.Dir.Write("VEvevDB.s3db", k.contents);
        };
        Start({.localStore = k.localStore});
        const std::size_t before = boxes.Texts().size();
        Scan("@A");
        Scan(ParasetamolBarcode);
        Scan(AmoksisilinBarcode);
        Scan("@B");

        ASSERT_EQ(boxes.Texts().size(), before + 1);
        const std::string& text = boxes.Texts().back();
        EXPECT_EQ(text.rfind(StoreFailedMessage, 0), 0u) << text;
        EXPECT_GT(text.size(), std::string(StoreFailedMessage).size()) << text;
        EXPECT_EQ(Shown(window->LRAF), "A");
        EXPECT_EQ(Shown(window->LBARKOD), AmoksisilinBarcode);
        EXPECT_EQ(Rx(), (std::vector{Row(1, 1, "A"), Row(2, 1, "A")}));

        // Counting goes on under the same shelf.
        Scan(ParasetamolBarcode);
        EXPECT_EQ(Rx(), (std::vector{Row(1, 2, "A"), Row(2, 1, "A")}));
        EXPECT_TRUE(window->close());
        ASSERT_EQ(boxes.Texts().size(), before + 2);
        EXPECT_NE(boxes.Texts().back().find(RowsKeptMessage), std::string::npos)
            << boxes.Texts().back();
        if (k.contents)
            EXPECT_EQ(program->Dir.Read("VEvevDB.s3db"), k.contents);
        else
            EXPECT_FALSE(program->Dir.Exists("VEvevDB.s3db"));
        window.reset();
        window = program->Start();
        EXPECT_EQ(Rx(), (std::vector{Row(1, 2, "A"), Row(2, 1, "A")}));
        EXPECT_EQ(Shown(window->LRAF), "A");
    }
}

TEST_F(ScanWorkflow, ClosingTheWindowWritesTheCountedRows) {
    Scan("@A");
    Scan(ParasetamolBarcode);
    Scan(ParasetamolBarcode);
    Scan(IbuprofenBarcode);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Stored(), (std::vector{Row(1, 2, "A", 0), Row(3, 1, "A", 0)}));
    EXPECT_TRUE(Rx().empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ScanWorkflow, ProductsThatCannotBeFoundShowNoBox) {
    beforeStart = [](TestProgram& p) { ExecuteSql(p.DatabasePath(), "DROP VIEW V_STOK;"); };
    for (const bool viewDropped : {false, true}) {
        SCOPED_TRACE(viewDropped ? "V_STOK dropped" : "unknown barcode");
        if (viewDropped)
            Start();
        Scan("@A");
        Scan(viewDropped ? ParasetamolBarcode : "8699514012376");
        EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
        EXPECT_EQ(Shown(window->LSTOKADI), "");
        EXPECT_EQ(window->Screen().LSTOKADITag, 0);
        EXPECT_EQ(Shown(window->EdMIKTAR), "1");
        EXPECT_TRUE(Rx().empty());
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// The start-up's attach refreshes a missing catalogue, unless it is turned off;
// the connection button's tooltip tells what it holds.
TEST(Catalogue, IsMadeAtStartUnlessTurnedOff) {
    for (const int maxAgeHours : {12, 0}) {
        SCOPED_TRACE(maxAgeHours);
        InfoBoxRecorder boxes;
        TestProgram program;
        program.Dir.Write("config.ini",
                          program.Dir.Read("config.ini") +
                              "[catalogue]\nmax_age_hours=" + std::to_string(maxAgeHours) + "\n");
        std::unique_ptr<TFrmMain> window = program.Start();
        ASSERT_TRUE(Settle(*window));
        const std::string tip = ConnectionToolTip(*window);
        if (maxAgeHours) {
            EXPECT_TRUE(program.Dir.Exists("katalog.s3db"));
            EXPECT_NE(tip.find("Katalog: 25 ürün"), std::string::npos) << tip;
            EXPECT_NE(tip.find("(az önce)"), std::string::npos) << tip;
        } else {
            EXPECT_FALSE(program.Dir.Exists("katalog.s3db"));
            EXPECT_NE(tip.find("Katalog: yok"), std::string::npos) << tip;
        }
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// With the server closed, products are found in the catalogue (which the
// start-up refreshed) and marked so; the reconnect brings the server's own
// answers back. Lookups go on working after a tick committed on the server.
TEST_F(ScanWorkflow, LookupsGoToTheCatalogueWhileTheServerIsClosed) {
    ASSERT_TRUE(Settle(*window));
    window->Server().Disconnect();
    window->DBAfterDisconnect();
    Scan(ParasetamolBarcode);
    EXPECT_EQ(window->Screen().LSTOKADITag, 1);
    EXPECT_TRUE(window->Screen().FromCatalogue);
    EXPECT_EQ(Shown(window->LblCon2), "KATALOG");
    EXPECT_EQ(window->ConGlyph(), TConGlyph::NotConnected);
    Scan("8699514012376");
    EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
    EXPECT_EQ(Shown(window->LblCon2), "v.1.0");

    QTest::mouseClick(window->btnCon, Qt::LeftButton);
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    Scan("@A");
    Scan(ParasetamolBarcode);
    EXPECT_FALSE(window->Screen().FromCatalogue);
    Scan("@B");
    ASSERT_TRUE(Tick(*window));
    ASSERT_EQ(ServerRows(program->DatabasePath()), std::vector{Row(1, 1, "A")});
    Scan(AmoksisilinBarcode);
    EXPECT_EQ(Shown(window->LBARKOD), AmoksisilinBarcode);
    EXPECT_EQ(window->Screen().LSTOKADITag, 2);
    EXPECT_TRUE(boxes.Texts().empty());
}

// The current shelf's code scanned again mid-count (a double pull of the
// trigger): by default the shelf is counted afresh, as ever, and the shelf
// line says so; with shelf_again=continue the count goes on.
TEST_F(ScanWorkflow, TheSameShelfCodeAgainRestartsOrContinuesAsTheStoreChose) {
    const struct {
        const char* scanSection;
        double stored;
        bool toldRestart;
    } cases[] = {
        {"", 1, true}, {"shelf_again=recount\n", 1, true}, {"shelf_again=continue\n", 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scanSection);
        beforeStart = [&c](TestProgram& p) {
            p.Dir.Write("config.ini", p.Dir.Read("config.ini") + "[scan]\n" + c.scanSection);
        };
        Start();
        Scan("@A-01");
        for (int i = 0; i < 3; ++i)
            Scan(ParasetamolBarcode);
        Scan("@A-01");
        EXPECT_EQ(Shown(window->LRAF),
                  c.toldRestart ? std::string("A-01 (") + ShelfRestartsText + ")" : "A-01");
        Scan(ParasetamolBarcode);
        EXPECT_EQ(Shown(window->EdMIKTAR), c.toldRestart ? "1" : "4");
        Scan("@A-02");
        EXPECT_EQ(Stored(), std::vector{Row(1, c.stored, "A-01", 0)});
        // A shelf opened again later goes on from its count, or starts afresh.
        Scan("@A-01");
        Scan(ParasetamolBarcode);
        Scan("@A-02");
        EXPECT_EQ(Stored(), std::vector{Row(1, c.toldRestart ? 1 : 5, "A-01", 0)});
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

// A product scanned before any shelf is shown with quantity 1 and counted
// nowhere, as ever; the worker is told why once, in the shelf line, with the
// error sound.
TEST_F(ScanWorkflow, AProductBeforeAnyShelfIsToldOnce) {
    int beeps = 0;
    window->Workflow().Beep = [&beeps] { ++beeps; };
    Scan(ParasetamolBarcode);
    EXPECT_EQ(Shown(window->LRAF), ShelfFirstText);
    EXPECT_EQ(Shown(window->LBARKOD), ParasetamolBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    Scan(AmoksisilinBarcode);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(Rx().empty());
    Scan("@A");
    EXPECT_EQ(Shown(window->LRAF), "A");
    Scan("@");
    Scan(ParasetamolBarcode);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(Rx().empty());
    EXPECT_TRUE(boxes.Texts().empty());
}

// A box refused as counted before on a shelf where its product has no count:
// no quantity is shown, and plus or minus make no row of it.
TEST_F(ScanWorkflow, PlusAndMinusMakeNoRowOfARefusedBox) {
    Scan("@A");
    Scan(ParasetamolKarekod);
    Scan("@B");
    Scan(ParasetamolKarekod);
    EXPECT_EQ(Shown(window->LBARKOD), "BU KUTU SAYILDI: A");
    EXPECT_EQ(Shown(window->EdMIKTAR), "");
    Click(window->BArttir);
    Click(window->BAzalt);
    EXPECT_TRUE(Rx().empty());
    // Where it has one, the count shown is that one and plus sets it.
    Scan(ParasetamolBarcode);
    Scan(ParasetamolKarekod);
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    Click(window->BArttir);
    EXPECT_EQ(Rx(), std::vector{Row(1, 2, "B")});
}

// Plus and minus keep the row's main barcode, not a further one scanned.
TEST_F(ScanWorkflow, PlusAndMinusKeepTheProductsMainBarcode) {
    Scan("@A");
    Scan(ParasetamolOther);
    Click(window->BArttir);
    EXPECT_EQ(Rx(), std::vector{Row(1, 2, "A")});
}

// What waits for the server is on the main screen without a tap, the open
// shelf's rows included, and the status box counts it the same way.
TEST_F(ScanWorkflow, WhatWaitsIsShownOnTheMainScreenAndInTheStatusBox) {
    ASSERT_TRUE(Settle(*window));
    const auto waiting = [this](int rows) {
        EXPECT_EQ(Shown(window->LblWaiting), "Bekleyen: " + std::to_string(rows));
        EXPECT_NE(
            ConnectionToolTip(*window).find("Gönderilmeyi bekleyen kayıt: " + std::to_string(rows)),
            std::string::npos)
            << ConnectionToolTip(*window);
    };
    waiting(0);
    Scan("@A");
    Scan(ParasetamolBarcode);
    Scan(AmoksisilinBarcode);
    waiting(2);
    Scan("@B");
    Scan(IbuprofenBarcode);
    waiting(3);
    ASSERT_TRUE(Tick(*window));
    waiting(1);
    // The shelf's own code again moves its row into the store: it still waits.
    Scan("@B");
    waiting(1);
}

} // namespace
