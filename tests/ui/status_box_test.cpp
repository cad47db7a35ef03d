// The status box on the real window: a long press on btnCon or a tap on the
// title band opens it, a short tap on btnCon still reconnects, and the
// tooltip stays.

#include "server/connect_server.h"
#include "support/infobox_recorder.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/frm_main.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

using Glyphs = std::vector<TConGlyph>;

// Press, hold for HoldMs, release: as a finger on the touch screen.
void Hold(QWidget* widget, int holdMs) {
    const QPoint at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at, holdMs);
}

TEST(StatusBox, ALongPressOrATapOnTheTitleShowsItAShortTapReconnects) {
    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window = program.Start();
    ASSERT_TRUE(Settle(*window));
    ConGlyphLog glyphs(*window);
    const std::string database = program.DatabasePath();

    // Held long: the status, and no reconnect.
    Hold(window->btnCon, TFrmMain::LongPressMs + 150);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    const std::string status = boxes.Texts()[0];
    for (const std::string& line :
         {std::string("Gönderilmeyi bekleyen kayıt: 0\n"), std::string("Son aktarım: "),
          std::string("Katalog: "), "Sunucu: yerel dosya " + database + "\nYerel bağlantı\n",
          std::string("Son hata: yok")})
        EXPECT_NE(status.find(line), std::string::npos) << line << "\nin\n" << status;
    EXPECT_EQ(glyphs.Take(), Glyphs{});
    EXPECT_FALSE(window->btnCon->isDown());

    // A tap on the title band, on a line of it or beside the lines.
    for (QWidget* band : {static_cast<QWidget*>(window->LblCon1), window->Panel2}) {
        QTest::mouseClick(band, Qt::LeftButton);
        EXPECT_EQ(boxes.Texts().back(), status);
    }
    EXPECT_EQ(boxes.Texts().size(), 3u);

    // A short tap reconnects, as before; no box.
    Hold(window->btnCon, 50);
    EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::NotConnected});
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::Connected});
    EXPECT_EQ(boxes.Texts().size(), 3u);

    // The tooltip keeps its three lines.
    const std::string tip = ConnectionToolTip(*window);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 2) << tip;
    EXPECT_TRUE(tip.starts_with("Gönderilmeyi bekleyen kayıt: 0\nSon aktarım: ")) << tip;

    // A reconnect that fails: the box tells it, and the status keeps it as the last failure.
    const std::string gone = program.HostDir() + "yok/";
    program.WriteHostConfig(gone);
    Hold(window->btnCon, 50);
    ASSERT_TRUE(Settle(*window));
    const std::string missing = "veritabanı bulunamadı";
    ASSERT_EQ(boxes.Texts().size(), 4u);
    EXPECT_EQ(boxes.Texts().back(), std::string(ConnectFailedMessage) + ": " + missing);
    Hold(window->btnCon, TFrmMain::LongPressMs + 150);
    const std::string failed = boxes.Texts().back();
    EXPECT_NE(failed.find("\nBağlantı: yok\nSon hata ("), std::string::npos) << failed;
    EXPECT_NE(failed.find("): " + std::string(ConnectFailedMessage) + ": " + missing),
              std::string::npos)
        << failed;
}

} // namespace
