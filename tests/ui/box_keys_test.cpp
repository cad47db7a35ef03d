// Keys typed while a message box or the settings dialog is open: the scanner's
// codes are counted once the box is gone, and the box stays open until the
// operator closes it, by a tap on its button or by an Enter of their own.

#include "common/infobox.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/modal.h"
#include "support/robot_rows.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/box_keys.h"
#include "ui/frm_ayar.h"
#include "ui/frm_main.h"
#include "ui/infobox_dialog.h"
#include "ui/key_bursts.h"
#include "ui/scan_memo.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

using TOwner = TKeyBursts::TOwner;

// Key presses at their times; a '\r' is an Enter. Returns whose each one
// became, the keys still held at the end settled as the operator's.
std::string Owners(const std::vector<std::pair<std::uint64_t, char>>& presses) {
    TKeyBursts bursts;
    std::string owners;
    const auto decide = [&owners](TOwner owner) {
        for (char& c : owners)
            if (c == '?' && owner != TOwner::Undecided)
                c = owner == TOwner::Scanner ? 'S' : 'O';
    };
    for (const auto& [at, key] : presses) {
        const TKeyBursts::TVerdict verdict = bursts.Press(at, key == '\r');
        decide(verdict.Held);
        owners += verdict.Key == TOwner::Undecided ? '?'
                  : verdict.Key == TOwner::Scanner ? 'S'
                                                   : 'O';
    }
    if (bursts.Settle())
        decide(TOwner::Operator);
    return owners;
}

// Keys typed Gap ms apart from At on.
std::vector<std::pair<std::uint64_t, char>> Typed(std::uint64_t at, int gap,
                                                  const std::string& keys) {
    std::vector<std::pair<std::uint64_t, char>> presses;
    for (const char key : keys) {
        presses.push_back({at, key});
        at += static_cast<std::uint64_t>(gap);
    }
    return presses;
}

std::vector<std::pair<std::uint64_t, char>>
operator+(std::vector<std::pair<std::uint64_t, char>> a,
          const std::vector<std::pair<std::uint64_t, char>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(KeyBursts, TellTheScannerFromTheOperatorByThePaceOfTheirKeys) {
    const int gap = static_cast<int>(ScannerKeyGapMs);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, char>> presses;
        std::string owners;
    };
    const std::vector<Case> cases = {
        {"a scan", Typed(1000, 4, "8699514012375\r"), "SSSSSSSSSSSSSS"},
        {"a scan at the slowest pace", Typed(1000, gap, "@A-01\r"), "SSSSSS"},
        {"keys a little slower", Typed(1000, gap + 1, "@A-01\r"), "OOOOOO"},
        {"an Enter alone", Typed(1000, 0, "\r"), "O"},
        {"an operator typing", Typed(1000, 180, "C:\\ZEPA\r"), "OOOOOOOO"},
        {"a quick pair and a pause", Typed(1000, 15, "Aa") + Typed(1300, 0, "b"), "OOO"},
        {"one key and a quick Enter", Typed(1000, 10, "x\r"), "OO"},
        {"two keys and a quick Enter: the shortest code", Typed(1000, 10, "@1\r"), "SSS"},
        {"a scan, then the operator's Enter", Typed(1000, 4, "@A\r") + Typed(1400, 0, "\r"),
         "SSSO"},
        {"three scans in a row, then the operator's Enter",
         Typed(1000, 4, "@A\r") + Typed(1300, 4, "123\r") + Typed(1600, 4, "45\r") +
             Typed(2500, 0, "\r"),
         "SSSSSSSSSSO"},
        {"a clock that goes back", Typed(1000, 0, "ab") + Typed(990, 0, "c") + Typed(985, 0, "\r"),
         "OOOO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Owners(c.presses), c.owners) << c.name;
}

// The program directory, the real window and the real message boxes.
class BoxKeys : public testing::Test {
  public:
    BoxKeys() { InstallInfoBoxDialog(); }
    ~BoxKeys() override {
        window.reset();
        SetQuestionBoxHandler({});
        SetInfoBoxHandler({});
    }

    void Start() {
        window = program->Start();
        window->Timer1.stop();
        ASSERT_TRUE(Settle(*window));
    }

    void Scan(const std::string& code) { TypeScan(window.get(), code); }

    // Every code has been handled and every lookup answered.
    bool Handled() {
        return QTest::qWaitFor(
            [&] { return window->BoxKeys().Waiting() == 0 && !window->Workflow().Waiting(); },
            30000);
    }

    // The count of Parasetamol on the current shelf (0 when it has no row).
    double Parasetamol() {
        for (const TRxRow& row : window->RX().Rows())
            if (row.SKOD == 1 && row.RAF == window->LRAF->text().toStdString())
                return row.MIKTAR;
        return 0;
    }

    std::unique_ptr<TestProgram> program = std::make_unique<TestProgram>();
    std::unique_ptr<TFrmMain> window;
};

enum class TClose { OperatorEnter, Tap };

// Each box the program opens, with three scans typed while it is open.
TEST_F(BoxKeys, ScansTypedWhileABoxIsOpenAreCountedOnceItIsClosed) {
    struct Case {
        const char* name;
        std::function<void(BoxKeys&)> prepare; // before the start
        std::function<void(BoxKeys&)> open;    // returns once the box is closed
        TClose close;
        std::string shelf; // current after the box
    };
    const std::vector<Case> cases = {
        {"the Karekod format box", nullptr, [](BoxKeys& t) { t.Scan("99999999999999999999"); },
         TClose::OperatorEnter, "A-01"},
        {"a shelf write failure box",
         [](BoxKeys& t) {
             ExecuteLocalStatement(t.program->StorePath(),
                                   "CREATE TRIGGER REFUSE_2 BEFORE INSERT ON ROBOT WHEN "
                                   "NEW.SKOD = 2 BEGIN SELECT RAISE(ABORT, 'reddedildi'); END");
         },
         [](BoxKeys& t) {
             t.Scan(AmoksisilinBarcode);
             t.Scan("@A-02");
         },
         TClose::Tap, "A-02"},
        {"a tick failure box",
         [](BoxKeys& t) {
             ExecuteSql(t.program->DatabasePath(),
                        "CREATE EXCEPTION E_ROBOT 'ROBOT satırı reddedildi';"
                        "SET TERM ^;"
                        "CREATE TRIGGER T_ROBOT_REFUSE FOR ROBOT BEFORE INSERT OR UPDATE AS "
                        "BEGIN IF (NEW.SKOD = 3) THEN EXCEPTION E_ROBOT; END^"
                        "SET TERM ;^");
         },
         [](BoxKeys& t) {
             t.Scan(IbuprofenBarcode);
             t.Scan("@A-02");
             ASSERT_TRUE(Tick(*t.window));
         },
         TClose::OperatorEnter, "A-02"},
        {"the status box", nullptr,
         [](BoxKeys& t) { QTest::mouseClick(t.window->Panel2, Qt::LeftButton); }, TClose::Tap,
         "A-01"},
        {"a reconnect failure box", nullptr,
         [](BoxKeys& t) {
             t.program->WriteHostConfig(t.program->HostDir() + "yok/");
             t.window->btnConClick();
             ASSERT_TRUE(Settle(*t.window));
         },
         TClose::OperatorEnter, "A-01"},
        {"a question box", nullptr,
         [](BoxKeys&) { EXPECT_FALSE(QuestionBox("Kayıtlar olmadan çıkılsın mı?")); },
         TClose::OperatorEnter, "A-01"},
        {"a question box answered by a tap", nullptr,
         [](BoxKeys&) { EXPECT_TRUE(QuestionBox("Kayıtlar olmadan çıkılsın mı?")); }, TClose::Tap,
         "A-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program = std::make_unique<TestProgram>();
        if (c.prepare)
            c.prepare(*this);
        Start();
        Scan("@A-01");

        bool typed = false;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<TInfoBoxDialog*>(modal);
            ASSERT_NE(box, nullptr);
            const double before = Parasetamol();
            for (int i = 0; i < 3; ++i)
                TypeScan(box, ParasetamolBarcode);
            // Taken, not handled inside the box: the box is still open.
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(window->BoxKeys().Waiting(), 3u);
            EXPECT_EQ(window->BoxKeys().Held(), 0u);
            EXPECT_EQ(window->Memo1->Text(), "");
            EXPECT_EQ(Parasetamol(), before);
            typed = true;
            if (c.close == TClose::Tap)
                QTest::mouseClick(box->Kind() == TInfoBoxDialog::TKind::Question
                                      ? box->findChildren<QPushButton*>().front()
                                      : box->Default,
                                  Qt::LeftButton);
            else
                OperatorKey(box, Qt::Key_Return, QStringLiteral("\r"));
            EXPECT_FALSE(box->isVisible());
        });
        const double before = Parasetamol();
        c.open(*this);
        ASSERT_TRUE(typed);
        ASSERT_TRUE(Handled());
        EXPECT_EQ(window->LRAF->text().toStdString(), c.shelf);
        EXPECT_EQ(Parasetamol(), before + 3);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        window.reset();
    }
}

// The scanner's keys before the box opened and after it are one code.
TEST_F(BoxKeys, AScanThatABoxCutsInTwoIsCountedWhole) {
    Start();
    Scan("@A-01");
    const std::string code = ParasetamolBarcode;
    TypeScan(window.get(), code.substr(0, code.size() - 1), false);
    WhenModal([&](QWidget* modal) {
        // Its last character and Enter: too few to be a burst by themselves.
        SendCharacter(modal->focusWidget(), QString::fromStdString(code.substr(code.size() - 1)));
        PressEnter(modal);
        EXPECT_TRUE(modal->isVisible());
        EXPECT_EQ(window->BoxKeys().Waiting(), 1u);
        OperatorKey(modal, Qt::Key_Return, QStringLiteral("\r"));
    });
    window->ShowConnectionStatus();
    ASSERT_TRUE(Handled());
    EXPECT_EQ(window->LBARKOD->text().toStdString(), code);
    EXPECT_EQ(Parasetamol(), 1);
}

// In the settings dialog the operator's keys fill its fields; a scan goes to
// the count, which starts once the dialog has been confirmed.
TEST_F(BoxKeys, TheSettingsDialogKeepsTheOperatorsKeysAndPassesTheScans) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(program->Dir.Path() + "config.ini")));
    // The dialog is the box here; a message (a refused entry) would be a failure.
    InfoBoxRecorder boxes;
    SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
        auto* main = qobject_cast<TFrmMain*>(dialog.parentWidget());
        ASSERT_NE(main, nullptr);
        TypeInto(dialog.Edit1, program->HostDir());
        for (const std::string& code : {std::string("@A-01"), std::string(ParasetamolBarcode),
                                        std::string(ParasetamolBarcode)})
            TypeScan(&dialog, code);
        TypeInto(dialog.Edit2, "@");
        EXPECT_EQ(dialog.Edit1->text().toStdString(), program->HostDir());
        EXPECT_EQ(dialog.Edit2->text().toStdString(), "@");
        EXPECT_EQ(main->BoxKeys().Waiting(), 3u);
        PressTamam(dialog);
    });
    window = std::make_unique<TFrmMain>(program->Dir.Path());
    ASSERT_TRUE(answer.Shown());
    ASSERT_FALSE(window->TerminateRequested());
    window->show();
    window->Timer1.stop();
    ASSERT_TRUE(Handled());
    EXPECT_EQ(window->LRAF->text().toStdString(), "A-01");
    EXPECT_EQ(Parasetamol(), 2);
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
