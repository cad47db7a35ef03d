// The main window driven as the operator and the scanner drive it: key events
// through the application object, mouse clicks on the real controls.

#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/modal.h"
#include "support/window_fixture.h"
#include "ui/application.h"
#include "ui/infobox_dialog.h"
#include "ui/scan_memo.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <vector>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// Starts a real main window and drives it with synthetic key events and mouse clicks, then checks
// what the operator would see. SetUp opens a fresh window for each test, so no count, pressed
// button or focus carries over between tests. Tests send input through the typing and clicking
// helpers and read the outcome from the labels, or from the screen and workflow state behind them.
// Members are destroyed in reverse order, so the window goes before the program it was started
// from and before the message box recorder.
class MainWindow : public testing::Test {
  protected:
    void SetUp() override { window = program.Start(); }
    std::string Shown(QLabel* label) const { return label->text().toStdString(); }

    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window;
};

TEST_F(MainWindow, StartsWithTitleConnectionAndTimer) {
    EXPECT_EQ(Shown(window->LblCon), "Robot ");
    EXPECT_EQ(Shown(window->LblCon1), "Entegrasyonu");
    EXPECT_EQ(Shown(window->LblCon2), "v.1.0");
    EXPECT_EQ(window->windowTitle().toStdString(), "ZEPA-KOVRIN Robot Entegrasyonu");
    EXPECT_EQ(window->size(), QSize(240, 270));
    EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
    EXPECT_EQ(Shown(window->EdMIKTAR), "");
    EXPECT_TRUE(window->Memo1->hasFocus());
    EXPECT_TRUE(window->Timer1.isActive());
    EXPECT_EQ(window->Timer1.interval(), 30000);
    EXPECT_TRUE(boxes.Texts().empty());

    // Activating again does not restart the timer's period.
    const int remaining = window->Timer1.remainingTime();
    // The wait lets the remaining time fall. A restart in FormActivate would lift it back to about
    // 30000 and fail the strict comparison.
    QTest::qWait(20);
    window->FormActivate();
    EXPECT_LT(window->Timer1.remainingTime(), remaining);
}

TEST_F(MainWindow, KarekodReachesTheParserWithItsGroupSeparator) {
    // GS typed as the character 0x1D, and as Ctrl+] from a US keyboard layout.
    for (const bool ctrlBracket : {false, true}) {
        // The separator ends the serial after 21, which has no fixed length; without it the serial
        // would run on into 17280331. The final false holds Enter back, so the three calls make up
        // one scan that the last one ends.
        if (ctrlBracket) {
            TypeScan(window.get(), "0108699514012375217KX3M9QW2P", false);
            SendCtrlBracket(window.get());
            TypeScan(window.get(), "1728033110PL2403A");
        } else {
            TypeScan(window.get(), ParasetamolKarekod);
        }
        const TBarkodRec& code = window->Workflow().LastCode;
        EXPECT_TRUE(code.Gecerli && code.Karekod) << ctrlBracket;
        EXPECT_EQ(code.SeriNo, "7KX3M9QW2P");
        EXPECT_EQ(code.PartiNo, "PL2403A");
        EXPECT_EQ(Shown(window->LBARKOD), ParasetamolBarcode);
        EXPECT_EQ(Shown(window->LSTOKADI), "PARASETAMOL 500 MG");
        EXPECT_EQ(Shown(window->LSTOKADI1), "20 TABLET");
        EXPECT_EQ(window->Memo1->Text(), "");
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(MainWindow, EveryCharacterButEnterIsGathered) {
    // Backspace, escape and line feed are kept as data, so a backspace deletes nothing; the false
    // keeps Enter out until the gathered text has been compared.
    TypeScan(window.get(), "a\b\x1b\n@ ", false);
    EXPECT_EQ(window->Memo1->Text(), "a\b\x1b\n@ ");
    PressEnter(window.get());
    EXPECT_EQ(window->Memo1->Text(), "");
}

// Control characters draw nothing in any font: the line shows each as a mark
// the font does draw, one its own, while the text handed on keeps every byte.
TEST_F(MainWindow, ScanLineShowsControlCharactersAsMarks) {
    const QFontMetrics metrics(window->Memo1->font());
    // C0 but Enter (it ends the code), DEL, and two of C1 (two bytes in UTF-8).
    std::vector<std::string> controls = {"\x7f", "\u0085", "\u009b"};
    // Starts at 1, so NUL is left out. With carriage return skipped this adds 30 characters to the
    // three above, which makes 33 marks to tell apart.
    for (char c = 1; c < 0x20; ++c)
        if (c != '\r')
            controls.push_back(std::string(1, c));
    std::set<QString> marks;
    for (const std::string& control : controls) {
        const std::string typed = "01" + control + "17";
        // Enter is not sent in this loop, so the previous text would still be in the line without
        // this.
        window->Memo1->SetText({});
        TypeScan(window.get(), typed, false);
        SCOPED_TRACE(QByteArray::fromStdString(control).toHex().toStdString());
        EXPECT_EQ(window->Memo1->Text(), typed);
        const QString shown = window->Memo1->Shown();
        ASSERT_TRUE(shown.startsWith(QStringLiteral("01")) && shown.endsWith(QStringLiteral("17")))
            << shown.toStdString();
        // Drops the two digits on either side. What remains is the mark, which may be longer than
        // one character.
        const QString mark = shown.mid(2, shown.size() - 4);
        EXPECT_FALSE(mark.isEmpty());
        // Goes by code point, so a mark outside the basic plane is not split into two surrogates
        // that no font contains.
        for (const char32_t shownChar : mark.toUcs4()) {
            EXPECT_NE(QChar::category(shownChar), QChar::Other_Control);
            EXPECT_TRUE(metrics.inFontUcs4(shownChar)) << static_cast<std::uint32_t>(shownChar);
        }
        // The set merges equal marks, so two control characters sharing one would leave it smaller
        // than the list.
        marks.insert(mark);
    }
    EXPECT_EQ(marks.size(), controls.size()) << "each control character has a mark of its own";
}

// The empty line is seen: a frame around it always, the caret while it has the focus.
TEST_F(MainWindow, EmptyScanLineShowsItsFrameAndCaret) {
    ASSERT_TRUE(window->Memo1->hasFocus());
    const QImage focused = window->Memo1->grab().toImage();
    window->Memo1->clearFocus();
    const QImage unfocused = window->Memo1->grab().toImage();
    const int w = unfocused.width(), h = unfocused.height();
    // The line is empty, so its centre pixel is plain background and can serve as the reference
    // for both images.
    const QColor background = unfocused.pixelColor(w / 2, h / 2);
    for (const QPoint edge :
         {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        EXPECT_NE(unfocused.pixelColor(edge), background) << edge.x() << "," << edge.y();
    // Skips the outermost pixel on each side, so the frame is not counted and whatever differs
    // inside is the caret.
    const auto marked = [&](const QImage& image) {
        int count = 0;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                count += image.pixelColor(x, y) != background;
        return count;
    };
    EXPECT_GT(marked(focused), 0) << "a caret";
    EXPECT_EQ(marked(unfocused), 0);
}

// An empty code still goes through as a scan: it gives the not-found text, quantity 1 and product
// tag 0.
TEST_F(MainWindow, EnterOnAnEmptyLineFindsNoProduct) {
    PressEnter(window.get());
    EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
    EXPECT_EQ(Shown(window->EdMIKTAR), "1");
    EXPECT_EQ(window->Screen().LSTOKADITag, 0);
}

TEST_F(MainWindow, QuantityButtonsStepWithinRange) {
    struct Case {
        const char* name;
        int start;           // 0: nothing shown yet
        std::string presses; // + - 5 (±5) T (±10)
        std::string shown;
        int step;
    };
    // Results are held to 1..9999: 9995 + 10 stops at 9999 and 3 - 5 at 1. An empty quantity
    // counts as 1, so plus gives 2. Pressing the active step button again returns the step to 1,
    // and pressing the other one replaces it: 5TT goes 5, 10, 1. With T++ the quantity runs 1, 11,
    // 21.
    const Case cases[] = {
        {"plus before any barcode", 0, "+", "2", 1},
        {"minus at 1", 1, "-", "1", 1},
        {"plus at 9999", 9999, "+", "9999", 1},
        {"3 minus 5", 3, "5-", "1", 5},
        {"9995 plus 10", 9995, "T+", "9999", 10},
        {"2 minus 5", 2, "5-", "1", 5},
        {"±5 ±10 ±10", 1, "5TT", "1", 1},
        {"±5 ±5", 1, "55", "1", 1},
        {"±10 then plus twice", 1, "T++", "21", 10},
    };
    for (const Case& c : cases) {
        // The cases share one window, and some end with a step other than 1.
        window->FormShow();
        window->Screen().EdMIKTAR = c.start ? std::to_string(c.start) : "";
        for (const char press : c.presses) {
            QToolButton* button = press == '+'   ? window->BArttir
                                  : press == '-' ? window->BAzalt
                                  : press == '5' ? window->Check5
                                                 : window->Check10;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(window->Screen().EdMIKTAR, c.shown) << c.name;
        EXPECT_EQ(window->FStep(), c.step) << c.name;
        EXPECT_TRUE(window->Memo1->hasFocus()) << c.name;
    }
    // Showing the window again releases the step buttons.
    QTest::mouseClick(window->Check10, Qt::LeftButton);
    // Goes through a real hide and show rather than a direct FormShow call.
    window->hide();
    window->show();
    EXPECT_EQ(window->FStep(), 1);
    EXPECT_FALSE(window->Check10->isChecked());
    EXPECT_EQ(window->pos(), QPoint(0, 23));
}

TEST_F(MainWindow, ClicksOnEmptyAreasGiveTheFocusBackToTheScanLine) {
    // The casts give the list a single element type; mixed pointer types would not compile here.
    for (QWidget* area : {window->PanelClient, static_cast<QWidget*>(window->Image2),
                          static_cast<QWidget*>(window->EdMIKTAR),
                          static_cast<QWidget*>(window->LblCon1), window->PanelTop}) {
        // Without this, the focus won by the previous area would let the next check pass by
        // itself.
        window->Memo1->clearFocus();
        ASSERT_FALSE(window->Memo1->hasFocus());
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(window->Memo1->hasFocus()) << area->metaObject()->className();
    }
}

TEST_F(MainWindow, AnExceptionInAHandlerLeavesTheWindowUsable) {
    // If the scan beeps, the exception rises out of the key handling. The line must still be
    // emptied, and the same window must take the next scan.
    window->Workflow().Beep = [] { throw std::runtime_error("handler failed"); };
    TypeScan(window.get(), "0000000000000");
    EXPECT_EQ(window->Memo1->Text(), "");

    window->Workflow().Beep = nullptr;
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(Shown(window->LBARKOD), ParasetamolBarcode);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(MainWindow, TimerTicksWhileARealMessageBoxWaits) {
    // The test needs a box that really stays open, so the dialog is used here instead of the
    // recorder.
    InstallInfoBoxDialog();
    // The normal period of 30000 ms would outlast the 5000 ms allowed for two ticks.
    window->Timer1.setInterval(20);
    window->Timer1.start();
    int ticks = 0;
    QObject::connect(&window->Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
    QString title, text;
    QStringList buttons;
    std::optional<TInfoBoxDialog::TKind> kind;
    // Set up before InfoBox, which does not return until the box is closed. The box's details are
    // copied to locals so they can be checked afterwards.
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<TInfoBoxDialog*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->Text();
        kind = box->Kind();
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            buttons << button->text();
        // The wait processes events while the box is open, so the timer can fire. A failed
        // expectation does not stop the lambda, so the click below still closes the box.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
        ClickButton(box, QStringLiteral("Tamam"));
    });
    InfoBox("Birinci satır.\r\nİkinci satır.");
    SetInfoBoxHandler({});
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(title.toStdString(), "Bilgi");
    EXPECT_EQ(text.toStdString(), "Birinci satır.\nİkinci satır.");
    EXPECT_EQ(kind, TInfoBoxDialog::TKind::Information);
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Tamam")});
}

} // namespace
