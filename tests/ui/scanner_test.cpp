// The scanner as it comes: codes ended by any of the suffixes, symbology
// identifiers before them, a scanner sending US key codes to a desktop with a
// Turkish Q layout, and a scanner on a serial port (a pseudo-terminal here),
// all through the real window.

#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/modal.h"
#include "support/window_fixture.h"
#include "ui/infobox_dialog.h"
#include "ui/scan_memo.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

class Scanner : public testing::Test {
  protected:
    void Start(const std::string& scanLines) {
        program.Dir.Write("config.ini", program.Dir.Read("config.ini") + "[scan]\n" + scanLines);
        window = program.Start();
    }
    // Until every code typed so far has had its answer.
    void Answered() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Workflow().Waiting(); }, 30000));
    }
    std::string Shown(QLabel* label) const { return label->text().toStdString(); }
    double Counted(int skod) const {
        for (const TRxRow& row : window->RX().Rows())
            if (row.SKOD == skod)
                return row.MIKTAR;
        return 0;
    }
    QWidget* Focused() const {
        return window->focusWidget() ? window->focusWidget() : window.get();
    }

    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window;
};

// Types Stream with Enter and Tab as their own keys, every other character as its text.
void TypeStream(QWidget* target, const std::string& stream) {
    for (const char c : stream) {
        if (c == '\r' || c == '\t') {
            const Qt::Key key = c == '\r' ? Qt::Key_Return : Qt::Key_Tab;
            QTest::sendKeyEvent(QTest::Press, target, key, QString(QChar(c)), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, key, QString(QChar(c)), Qt::NoModifier);
        } else {
            SendCharacter(target, QString::fromLatin1(&c, 1));
        }
    }
}

TEST_F(Scanner, EverySuffixEndsItsCodesAndNothingOfItStaysInTheLine) {
    const std::string box = ParasetamolKarekod;
    const struct {
        const char* lines;
        std::string stream;
        double counted;
        std::string left;
    } cases[] = {
        {"", "@A-01\r" + std::string(ParasetamolBarcode) + "\r" + box + "\r", 2, ""},
        // Today's reading of CR+LF: the LF waits in the line for the next code.
        {"", "@A-01\r\n" + std::string(ParasetamolBarcode) + "\r\n", 1, "\n"},
        {"suffix=tab\n", "@A-01\t" + std::string(ParasetamolBarcode) + "\t" + box + "\t", 2, ""},
        {"suffix=crlf\n", "@A-01\r\n" + std::string(ParasetamolBarcode) + "\r\n" + box + "\r\n", 2,
         ""},
        {"suffix=any\n", "@A-01\t" + std::string(ParasetamolBarcode) + "\r\n" + box + "\r", 2, ""},
        {"suffix=any\n", "@A-01\r\n" + box + "\t" + ParasetamolBarcode + "\t", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines + c.stream);
        program.WriteConfig(program.HostDir());
        Start(c.lines);
        TypeStream(Focused(), c.stream);
        Answered();
        EXPECT_EQ(window->Screen().LRAF, "A-01");
        EXPECT_EQ(Counted(1), c.counted);
        EXPECT_EQ(window->Memo1->Text(), c.left);
        EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
        window.reset();
        // A new shelf list next time: the shelf's rows were kept at close.
        program.Dir.Write("config.ini", "");
    }
}

TEST_F(Scanner, SymbologyIdentifiersAreReadWithoutThem) {
    Start("");
    TypeScan(window.get(), "]C0@A-01");
    EXPECT_EQ(Shown(window->LRAF), "A-01");
    TypeScan(window.get(), "]E0" + std::string(ParasetamolBarcode));
    EXPECT_EQ(Shown(window->LBARKOD), ParasetamolBarcode);
    TypeScan(window.get(), "]d2" + std::string(ParasetamolKarekod));
    EXPECT_TRUE(window->Workflow().LastCode.Karekod);
    EXPECT_EQ(window->Workflow().LastCode.SeriNo, "7KX3M9QW2P");
    TypeScan(window.get(), "]Q3" + std::string(ParasetamolKarekod));
    // The box's second scan is not counted again.
    EXPECT_EQ(Counted(1), 2);
    TypeScan(window.get(), "]Q1@B-02");
    EXPECT_EQ(Shown(window->LRAF), "B-02");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

// One key of a US-keycode scanner on a Turkish Q desktop: its X11 key code and
// modifiers, and the key and text that the Turkish layout makes of it.
struct TStroke {
    quint32 code;
    bool shift, ctrl;
    Qt::Key key;
    const char* turkish;
};

TStroke UsStroke(char c) {
    if (c >= '1' && c <= '9')
        return {static_cast<quint32>(10 + c - '1'), false, false, Qt::Key(c), nullptr};
    switch (c) {
    case '0':
        return {19, false, false, Qt::Key_0, "0"};
    case '@':
        return {11, true, false, Qt::Key_Apostrophe, "'"};
    case '-':
        return {20, false, false, Qt::Key_Asterisk, "*"};
    case '\x1d':
        return {35, false, true, Qt::Key_Udiaeresis, "ü"};
    case '\r':
        return {36, false, false, Qt::Key_Return, "\r"};
    case 'A':
        return {38, true, false, Qt::Key_A, "A"};
    case 'K':
        return {45, true, false, Qt::Key_K, "K"};
    case 'L':
        return {46, true, false, Qt::Key_L, "L"};
    case 'X':
        return {53, true, false, Qt::Key_X, "X"};
    case 'M':
        return {58, true, false, Qt::Key_M, "M"};
    case 'Q':
        return {24, true, false, Qt::Key_Q, "Q"};
    case 'W':
        return {25, true, false, Qt::Key_W, "W"};
    case 'P':
        return {33, true, false, Qt::Key_P, "P"};
    default:
        ADD_FAILURE() << "no stroke for " << c;
        return {};
    }
}

void TypeUsKeysOnTurkishQ(QWidget* target, const std::string& code) {
    for (const char c : code + "\r") {
        const TStroke s = UsStroke(c);
        const QString text = s.turkish ? QString::fromUtf8(s.turkish) : QString(QChar(c));
        const Qt::KeyboardModifiers mods = (s.shift ? Qt::ShiftModifier : Qt::NoModifier) |
                                           (s.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        const quint32 native = (s.shift ? 0x1 : 0) | (s.ctrl ? 0x4 : 0);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, s.key, mods, s.code, 0, native, text);
            QApplication::sendEvent(target, &event);
        }
    }
}

TEST_F(Scanner, UsKeyCodesOnATurkishQDesktopReadRightWithKeyboardUs) {
    Start("keyboard=us\n");
    for (const std::string code : {"@A-01", ParasetamolBarcode, ParasetamolKarekod}) {
        TypeUsKeysOnTurkishQ(Focused(), code);
        Answered();
    }
    EXPECT_EQ(Shown(window->LRAF), "A-01");
    EXPECT_EQ(Counted(1), 2);
    EXPECT_EQ(window->Workflow().LastCode.SeriNo, "7KX3M9QW2P");
    EXPECT_EQ(window->Memo1->Text(), "");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

TEST_F(Scanner, UsKeyCodesOnATurkishQDesktopWithKeyboardLayoutAreToldOnce) {
    Start("");
    testing::internal::CaptureStderr();
    // The LF a CR+LF scanner left in the line does not keep the code from beginning.
    SendCharacter(Focused(), QStringLiteral("\n"));
    TypeUsKeysOnTurkishQ(Focused(), "@A-01");
    Answered();
    EXPECT_EQ(Shown(window->LRAF), "");
    EXPECT_EQ(Shown(window->LBARKOD), NotFoundText);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{UsKeyboardHint});
    // Nothing else changes: the Karekod's GS arrives as "ü", and is kept.
    TypeUsKeysOnTurkishQ(Focused(), ParasetamolKarekod);
    Answered();
    EXPECT_EQ(window->Workflow().LastCode.SeriNo, "7KX3M9QW2Pü");
    TypeUsKeysOnTurkishQ(Focused(), "@A-01");
    Answered();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{UsKeyboardHint}) << "told once";
    EXPECT_NE(err.find(std::string("kovrin-robot: ") + UsKeyboardHint), std::string::npos) << err;
}

// A serial scanner: a pseudo-terminal whose writing end the test holds, and a
// link to its device as udev names a scanner, so that a new one (the scanner
// plugged in again) takes the same path.
class TPtyScanner {
  public:
    explicit TPtyScanner(std::string link) : link_(std::move(link)) { Plug(); }
    ~TPtyScanner() { Unplug(); }
    TPtyScanner(const TPtyScanner&) = delete;
    TPtyScanner& operator=(const TPtyScanner&) = delete;

    void Plug() {
        int device = -1;
        ASSERT_EQ(openpty(&master_, &device, nullptr, nullptr, nullptr), 0);
        const std::string path = ttyname(device);
        // The program opens the device itself; the pseudo-terminal lives while master_ is open.
        close(device);
        std::filesystem::remove(link_);
        std::filesystem::create_symlink(path, link_);
    }
    void Unplug() {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

  private:
    std::string link_;
    int master_ = -1;
};

TEST_F(Scanner, CodesFromASerialPortAreCountedAndAPortPluggedAgainIsTakenUp) {
    const std::string link = program.Dir.Path() + "ttyACM0";
    TPtyScanner port(link);
    Start("source=serial:" + link + "\nbaud=115200\n");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    // A half-typed key code stays in the line while port codes come.
    TypeScan(window.get(), "869", false);
    port.Send("@A-01\r" + std::string(ParasetamolBarcode) + "\r");
    port.Send(std::string(ParasetamolKarekod) + "\r");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Counted(1) == 2; }, 10000));
    Answered();
    EXPECT_EQ(Shown(window->LRAF), "A-01");
    EXPECT_EQ(window->Workflow().LastCode.SeriNo, "7KX3M9QW2P");
    EXPECT_EQ(window->Memo1->Text(), "869");

    testing::internal::CaptureStderr();
    port.Unplug();
    const auto noted = [this](const char* message) {
        return QTest::qWaitFor([&] { return window->Screen().LBARKODNote.starts_with(message); },
                               10000);
    };
    ASSERT_TRUE(noted(ScannerPortLostMessage)) << window->Screen().LBARKODNote;
    EXPECT_NE(window->Screen().LBARKODNote.find(link), std::string::npos);
    port.Plug();
    ASSERT_TRUE(noted(ScannerPortBackMessage)) << window->Screen().LBARKODNote;
    port.Send("@B-02\r" + std::string(AmoksisilinBarcode) + "\r");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Counted(2) == 1; }, 10000));
    EXPECT_EQ(Shown(window->LRAF), "B-02");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* told : {ScannerPortLostMessage, ScannerPortBackMessage})
        EXPECT_NE(err.find(std::string("kovrin-robot: ") + told), std::string::npos) << err;
}

TEST_F(Scanner, APortThatCannotBeOpenedIsToldAndTheKeyboardGoesOn) {
    const std::string path = program.Dir.Path() + "ttyACM9";
    Start("source=serial:" + path + "\n");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(
        boxes.Texts()[0].starts_with(std::string(ScannerPortFailedMessage) + ": " + path + ": "))
        << boxes.Texts()[0];
    EXPECT_GT(boxes.Texts()[0].size(),
              std::string(ScannerPortFailedMessage).size() + path.size() + 4)
        << "with its reason";
    TypeScan(window.get(), "@A-01");
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(Counted(1), 1);
}

// The port is read in a box's event loop too; its codes wait until the box is closed.
TEST_F(Scanner, PortCodesComingWhileABoxIsOpenWaitForIt) {
    const std::string link = program.Dir.Path() + "ttyACM0";
    TPtyScanner port(link);
    Start("source=serial:" + link + "\n");
    InstallInfoBoxDialog();
    std::string shelfWhileOpen = "?";
    WhenModal([&](QWidget* modal) {
        port.Send("@A-01\r" + std::string(ParasetamolBarcode) + "\r");
        QTest::qWait(300);
        shelfWhileOpen = Shown(window->LRAF);
        ClickButton(modal, QStringLiteral("Tamam"));
    });
    InfoBox("Bekleyin");
    SetInfoBoxHandler({});
    EXPECT_EQ(shelfWhileOpen, "");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Counted(1) == 1; }, 10000));
    EXPECT_EQ(Shown(window->LRAF), "A-01");
}

} // namespace
