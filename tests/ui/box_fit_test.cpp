// The message boxes and the shelf list on the handheld's 240 x 320 screen:
// never wider than the main window, the text wrapped (scrolled when it is
// longer than the screen), the buttons finger-sized and on the screen.

#include "common/infobox.h"
#include "config/settings.h"
#include "scan/karekod.h"
#include "scan/scan_workflow.h"
#include "server/connect_server.h"
#include "store/robot_store.h"
#include "support/modal.h"
#include "support/window_fixture.h"
#include "ui/frm_main.h"
#include "ui/infobox_dialog.h"
#include "ui/shelf_list.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// The platform is chosen before main() makes the application: an offscreen
// screen of the handheld's size, whatever the run set.
const bool Handheld = [] {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" KOVRIN_SOURCE_DIR "/tests/ui/handheld_screen.json");
    return true;
}();

QRect OnScreen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Opens the box with Open and checks it where it stands; MaxWidth: its owner's
// frame width (the screen's without one).
void ExpectFits(const std::function<void()>& open, int maxWidth, const char* name) {
    SCOPED_TRACE(name);
    bool seen = false;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<TInfoBoxDialog*>(modal);
        ASSERT_NE(box, nullptr);
        seen = true;
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().width(), maxWidth);
        EXPECT_TRUE(screen.contains(box->frameGeometry()))
            << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        EXPECT_FALSE(buttons.empty());
        for (const QPushButton* button : buttons) {
            EXPECT_TRUE(screen.contains(OnScreen(button))) << button->text().toStdString();
            EXPECT_GE(button->height(), 32) << button->text().toStdString();
        }
        // Wrapped: nothing runs off to the right. What does not fit below scrolls.
        const QTextEdit* text = box->Message;
        EXPECT_TRUE(screen.contains(OnScreen(text)));
        EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(text->document()->idealWidth(), text->viewport()->width());
        const double shown = text->viewport()->height() + text->verticalScrollBar()->maximum();
        EXPECT_GE(shown, text->document()->size().height());
        ClickButton(box, box->Default->text());
    });
    open();
    EXPECT_TRUE(seen);
}

TEST(BoxFit, EveryBoxFitsTheHandheldScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 240, 320));
    InstallInfoBoxDialog();
    const std::string longPath = "/media/el-terminali/sayim/" + std::string(80, 'x') + "/DATA.FDB";
    std::string longText;
    for (int i = 0; i < 120; ++i)
        longText += "Satır " + std::to_string(i) + ": sunucu yanıt vermedi. ";

    // At the start, before the main window shows: no owner.
    ExpectFits([] { InfoBox(HostUnreachableMessage); }, 240, "a start-up box");

    TestProgram program;
    std::unique_ptr<TFrmMain> window = program.Start();
    window->Timer1.stop();
    ASSERT_TRUE(Settle(*window));
    const int maxWidth = std::min(240, window->frameGeometry().width());

    ExpectFits([&] { window->ShowConnectionStatus(); }, maxWidth, "the status box");
    const std::vector<std::pair<const char*, std::string>> failures = {
        {"the Karekod box", KarekodFormatMessage},
        {"a store failure", std::string(StoreFailedMessage) + "disk I/O error: the store at " +
                                longPath + " could not be written"},
        {"a connection failure",
         std::string(ConnectFailedMessage) + ": veritabanı dosyası bulunamadı (" + longPath + ")"},
        {"the version box", "Dikkat Versiyon Uyuşmazlığı!... Sahip Olduğunuz Versiyon 14000.\r\n"
                            "ZEPA Programı Versiyonu En Az 15000 Olmalıdır."},
        {"rows kept at the close",
         std::string(StoreFailedMessage) + "database is locked\r\n" + RowsKeptMessage},
        {"a text longer than the screen", longText},
        {"a word longer than a line", std::string(300, 'W')},
    };
    for (const auto& [name, text] : failures)
        ExpectFits([&text] { InfoBox(text); }, maxWidth, name);
    ExpectFits([] { QuestionBox(std::string(LeaveWithoutRowsQuestion)); }, maxWidth,
               "the close's question");

    // The shelf list stands inside the window.
    window->ShelfList->Open();
    const QWidget* list = window->ShelfList->List;
    EXPECT_TRUE(
        window->rect().contains(QRect(list->mapTo(window.get(), QPoint(0, 0)), list->size())));
    window->ShelfList->Close();

    SetQuestionBoxHandler({});
    SetInfoBoxHandler({});
}

} // namespace
