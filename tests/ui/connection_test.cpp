// Start-up of the main window with its settings files, the settings dialog
// answered through real key and mouse events, the version check and the
// reconnect button, against embedded host databases.

#include "config/log.h"
#include "config/settings.h"
#include "server/connect_server.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/frm_ayar.h"
#include "ui/frm_main.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>

using namespace kovrin;
using namespace kovrin::test;

namespace {

using Texts = std::vector<std::string>;
using Glyphs = std::vector<TConGlyph>;

constexpr const char* PathMissing = "Lütfen Program Yolu Giriniz.";
constexpr const char* SeparatorMissing = "Lütfen Barkod Ayracı Giriniz.";

std::string Shown(const QLabel* label) {
    return label->text().toStdString();
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::string WithoutFinalDelimiter(const std::string& path) {
    return path.substr(0, path.size() - 1);
}

void RemoveOwnConfig(const TestProgram& program) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(program.Dir.Path() + "config.ini")));
}

bool ShowsPicture(const QToolButton* button, const char* resource) {
    return button->icon().pixmap(16).toImage() == QIcon(resource).pixmap(16).toImage();
}

// What the settings dialog showed when it opened.
struct TDialogView {
    std::string Path;
    std::string Separator;
    Texts BoxesBefore;
    std::string Title;
};

TDialogView Look(const TFrmAyar& dialog, const InfoBoxRecorder& boxes) {
    const auto* window = static_cast<const TFrmMain*>(dialog.parentWidget());
    return {Text(dialog.Edit1), Text(dialog.Edit2), boxes.Texts(),
            Shown(window->LblCon) + Shown(window->LblCon1) + " " + Shown(window->LblCon2)};
}

void ShowAndActivate(TFrmMain& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The first start, or a start whose config.ini no longer leads to the host
// program: the dialog asks, and once the server is reached config.ini keeps
// the answer next to everything else it held.
TEST(StartUp, AsksForTheHostPathAndKeepsItOnceConnected) {
    struct TCase {
        const char* Name;
        std::optional<std::string> OwnFile; // config.ini before the start; %D% is the program dir
        std::string Separator;              // typed into the separator field, empty: left as is
        Texts BoxesBefore;
        std::string ShownPath;    // %D% is the program dir
        std::string OwnFileAfter; // %H% is the host dir
    };
    const TCase cases[] = {
        {"no config.ini", std::nullopt, "", {}, "", "[config]\nprgyol=%H%\nbayrac=@\n"},
        {"config.ini leads nowhere",
         "; kovrin ayarları\r\n[Config]\r\nPrgYol=%D%eski\r\nBayrac=#\r\n\r\n[ekran]\r\n"
         "parlaklik=3\r\n",
         "%",
         {HostUnreachableMessage},
         "%D%eski/",
         "; kovrin ayarları\r\n[Config]\r\nPrgYol=%H%\r\nBayrac=%\r\n\r\n[ekran]\r\n"
         "parlaklik=3\r\n"},
        // Written by hand: with a separator of two bytes no code would be a
        // shelf code, and nothing would be counted, silently.
        {"config.ini with a separator that is not ASCII",
         "[config]\nprgyol=%H%\nbayrac=ş\n",
         "",
         {SeparatorMissing},
         "%H%",
         "[config]\nprgyol=%H%\nbayrac=@\n"},
        {"config.ini with a separator of two characters",
         "[config]\nprgyol=%H%\nbayrac=ab\n",
         "#",
         {SeparatorMissing},
         "%H%",
         "[config]\nprgyol=%H%\nbayrac=#\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        InfoBoxRecorder boxes;
        TestProgram program;
        const auto expand = [&](std::string s) {
            for (const auto& [mark, value] :
                 {std::pair<std::string, std::string>{"%D%", program.Dir.Path()},
                  {"%H%", program.HostDir()}}) {
                for (auto p = s.find(mark); p != std::string::npos; p = s.find(mark))
                    s.replace(p, mark.size(), value);
            }
            return s;
        };
        if (c.OwnFile)
            program.Dir.Write("config.ini", expand(*c.OwnFile));
        else
            RemoveOwnConfig(program);

        TDialogView view;
        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            view = Look(dialog, boxes);
            TypeInto(dialog.Edit1, WithoutFinalDelimiter(program.HostDir()));
            if (!c.Separator.empty())
                TypeInto(dialog.Edit2, c.Separator);
            PressTamam(dialog);
        });
        TFrmMain window(program.Dir.Path());

        ASSERT_TRUE(answer.Shown());
        EXPECT_EQ(view.Title, "Robot Entegrasyonu v.1.0");
        EXPECT_EQ(view.BoxesBefore, c.BoxesBefore);
        EXPECT_EQ(view.Path, expand(c.ShownPath));
        EXPECT_EQ(view.Separator, "@");

        EXPECT_EQ(boxes.Texts(), c.BoxesBefore);
        EXPECT_FALSE(window.TerminateRequested());
        EXPECT_TRUE(window.Settings().SettingsValid);
        EXPECT_EQ(window.FrmAyar, nullptr);
        EXPECT_EQ(window.Settings().ProgramPath, program.HostDir());
        const std::string separator = c.Separator.empty() ? "@" : c.Separator;
        EXPECT_EQ(window.Settings().BarcodeSeparator, separator);
        EXPECT_EQ(program.Dir.Read("config.ini"), expand(c.OwnFileAfter));
        EXPECT_EQ(ServerTargetOf(window.Settings()).Database, program.DatabasePath());

        ShowAndActivate(window);
        EXPECT_EQ(window.ConGlyph(), TConGlyph::Connected);
        EXPECT_TRUE(ShowsPicture(window.btnCon, ":/assets/con_ok.png"));
        EXPECT_TRUE(window.Timer1.isActive());
        TypeScan(&window, separator + "A-01");
        EXPECT_EQ(Shown(window.LRAF), "A-01");
        TypeScan(&window, IbuprofenBarcode);
        EXPECT_EQ(Shown(window.LBARKOD), IbuprofenBarcode);
        EXPECT_EQ(window.Screen().LSTOKADITag, 3);
        EXPECT_EQ(boxes.Texts(), c.BoxesBefore);
    }
}

TEST(StartUp, EndsWithoutWritingWhenTheSettingsStillDoNotWork) {
    enum TAnswer { Confirm, Escape, CloseRequest };
    struct TCase {
        const char* Name;
        bool OwnFile;                    // config.ini leads to a directory without Config.ini
        bool NoDatabase;                 // the host file names a database that does not exist
        std::optional<std::string> Path; // typed into the path field; %D% is the program dir
        TAnswer Answer;
        Texts Boxes;
    };
    const TCase cases[] = {
        {"no config.ini, a path without the host program",
         false,
         false,
         "%D%yok",
         Confirm,
         {HostUnreachableMessage}},
        {"a path of blanks only passes the dialog",
         false,
         false,
         "   ",
         Confirm,
         {HostUnreachableMessage}},
        {"host file missing, the same path confirmed",
         true,
         false,
         std::nullopt,
         Confirm,
         {HostUnreachableMessage, HostUnreachableMessage}},
        {"database missing, the same path confirmed",
         false,
         true,
         std::nullopt,
         Confirm,
         {ConnectFailedMessage, ConnectFailedMessage}},
        {"host file missing, Escape", true, false, std::nullopt, Escape, {HostUnreachableMessage}},
        {"no config.ini, close request", false, false, std::nullopt, CloseRequest, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        InfoBoxRecorder boxes;
        TestProgram program;
        if (c.OwnFile)
            program.WriteConfig(program.Dir.Path() + "yok", "#");
        else if (c.NoDatabase)
            program.WriteHostConfig(program.Dir.Path() + "yok/");
        else
            RemoveOwnConfig(program);
        const std::string ownFileBefore = program.Dir.Read("config.ini");

        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            if (c.Path) {
                std::string path = *c.Path;
                if (path.starts_with("%D%"))
                    path.replace(0, 3, program.Dir.Path());
                TypeInto(dialog.Edit1, path);
            }
            switch (c.Answer) {
            case Confirm:
                PressTamam(dialog);
                break;
            case Escape:
                PressEscape(dialog);
                break;
            case CloseRequest:
                dialog.close();
                break;
            }
        });
        TFrmMain window(program.Dir.Path());

        EXPECT_TRUE(answer.Shown());
        EXPECT_EQ(boxes.Messages(), c.Boxes);
        EXPECT_TRUE(window.TerminateRequested());
        EXPECT_FALSE(window.Settings().SettingsValid);
        // A dialog left without confirming stays with the window until the end.
        EXPECT_EQ(window.FrmAyar == nullptr, c.Answer == Confirm);
        EXPECT_EQ(program.Dir.Exists("config.ini"), c.OwnFile || c.NoDatabase);
        EXPECT_EQ(program.Dir.Read("config.ini"), ownFileBefore);
        EXPECT_FALSE(window.Server().Attached());
        EXPECT_EQ(window.ConGlyph(), TConGlyph::None);
    }
}

// Both validation messages, the focus they leave, and that after a refusal
// only a valid "Tamam" closes the dialog.
TEST(SettingsDialog, RefusesEmptyFieldsUntilTamamSucceeds) {
    InfoBoxRecorder boxes;
    TestProgram program;
    RemoveOwnConfig(program);

    SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Bağlantı Ayarları");
        EXPECT_TRUE(dialog.Edit1->hasFocus());

        TypeInto(dialog.Edit2, " ");
        PressTamam(dialog);
        EXPECT_EQ(boxes.Texts(), Texts{PathMissing});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Edit1->hasFocus());
        EXPECT_EQ(Text(dialog.Edit2), " ");

        TypeInto(dialog.Edit1, program.HostDir());
        PressTamam(dialog);
        EXPECT_EQ(boxes.Texts(), (Texts{PathMissing, SeparatorMissing}));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.Edit2->hasFocus());
        EXPECT_EQ(Text(dialog.Edit2), "");

        // A shelf code is told by its first byte: a separator of two or three bytes
        // would match no code. It stays, selected, so the next key replaces it.
        for (const char* beyondAscii : {"ş", "€"}) {
            SendCharacter(dialog.Edit2, QString::fromUtf8(beyondAscii));
            PressTamam(dialog);
            EXPECT_TRUE(dialog.isVisible()) << beyondAscii;
            EXPECT_TRUE(dialog.Edit2->hasFocus()) << beyondAscii;
            EXPECT_EQ(Text(dialog.Edit2), beyondAscii);
            EXPECT_EQ(dialog.Edit2->selectedText().toStdString(), beyondAscii);
        }

        SendCharacter(dialog.Edit2, QStringLiteral("#"));
        PressTamam(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), TFrmAyar::mrOK);
    });
    TFrmMain window(program.Dir.Path());

    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(boxes.Texts(),
              (Texts{PathMissing, SeparatorMissing, SeparatorMissing, SeparatorMissing}));
    EXPECT_FALSE(window.TerminateRequested());
    EXPECT_EQ(window.Settings().BarcodeSeparator, "#");
    EXPECT_EQ(program.Dir.Read("config.ini"),
              "[config]\nprgyol=" + program.HostDir() + "\nbayrac=#\n");
}

// It opens in the middle of the screen, not over the main window that owns it,
// with a title bar that has the system menu and nothing to minimise or maximise.
TEST(SettingsDialog, OpensCentredOnTheScreenWithASystemMenuOnly) {
    InfoBoxRecorder boxes;
    TestProgram program;
    RemoveOwnConfig(program);

    QRect frame, screen;
    Qt::WindowFlags flags;
    SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
        frame = dialog.frameGeometry();
        screen = dialog.screen()->availableGeometry();
        flags = dialog.windowFlags();
        PressEscape(dialog);
    });
    TFrmMain window(program.Dir.Path());

    ASSERT_TRUE(answer.Shown());
    EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 1)
        << "dialog at " << frame.x() << "," << frame.y() << ", " << frame.width() << " x "
        << frame.height() << " on a screen of " << screen.width() << " x " << screen.height();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Without the customize hint the platform would add its own buttons.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
}

TEST(StartUp, ChecksTheDatabaseVersion) {
    struct TCase {
        const char* Name;
        int Version; // 0: a database without the generator DBVERSIYON
        Texts Boxes;
        bool Runs;
    };
    const TCase cases[] = {
        {"14999",
         14999,
         {"Dikkat Versiyon Uyuşmazlığı!... Sahip Olduğunuz Versiyon 14999.\r\n"
          "ZEPA Programı Versiyonu En Az 15000 Olmalıdır."},
         false},
        {"15000", 15000, {}, true},
        {"no DBVERSIYON", 0, {ConnectFailedMessage}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        InfoBoxRecorder boxes;
        TestProgram program({.version = c.Version ? c.Version : 15000});
        if (!c.Version)
            ExecuteSql(program.DatabasePath(), "DROP SEQUENCE DBVERSIYON");

        Texts boxesBeforeDialog;
        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            boxesBeforeDialog = boxes.Messages();
            PressEscape(dialog);
        });
        TFrmMain window(program.Dir.Path());

        EXPECT_EQ(answer.Shown(), !c.Runs);
        EXPECT_EQ(boxes.Messages(), c.Boxes);
        if (!c.Runs) {
            EXPECT_EQ(boxesBeforeDialog, c.Boxes);
        }
        EXPECT_EQ(window.TerminateRequested(), !c.Runs);
        // A refused version leaves the database open.
        EXPECT_TRUE(window.Server().Attached());
        EXPECT_EQ(window.ConGlyph(), TConGlyph::Connected);
    }
}

// btnCon closes the connection, reads both files again and reconnects in the
// background; the picture follows each step.
TEST(ReconnectButton, ClosesRereadsBothFilesAndReconnects) {
    InfoBoxRecorder boxes;
    TestProgram program;
    TempProgramDir logDir;
    std::optional<TLog> log(TLogOptions{.Dir = logDir.Path()});
    std::unique_ptr<TFrmMain> window = program.Start();
    ASSERT_TRUE(Settle(*window));
    ConGlyphLog glyphs(*window);

    QTest::mouseClick(window->btnCon, Qt::LeftButton);
    EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::NotConnected});
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::Connected});
    EXPECT_TRUE(window->Server().Attached());
    EXPECT_TRUE(ShowsPicture(window->btnCon, ":/assets/con_ok.png"));
    // The idle attachments to the embedded engine were ended the normal way:
    // nothing was cut, and the log says nothing was lost.
    log.reset();
    const std::string logged = logDir.Read(LogFileName);
    EXPECT_EQ(logged.find("lost its attachment"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("did not end in time"), std::string::npos) << logged;

    program.WriteConfig(program.HostDir(), "#");
    QTest::mouseClick(window->btnCon, Qt::LeftButton);
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(glyphs.Take(), (Glyphs{TConGlyph::NotConnected, TConGlyph::Connected}));
    EXPECT_EQ(window->Settings().BarcodeSeparator, "#");
    TypeScan(window.get(), "#B-02");
    EXPECT_EQ(Shown(window->LRAF), "B-02");
    EXPECT_EQ(boxes.Texts(), Texts{});

    ASSERT_TRUE(QFile::remove(QString::fromStdString(program.HostDir() + "Config.ini")));
    QTest::mouseClick(window->btnCon, Qt::LeftButton);
    ASSERT_TRUE(Settle(*window));
    EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::NotConnected});
    EXPECT_EQ(boxes.Texts(), Texts{HostUnreachableMessage});
    EXPECT_FALSE(window->Server().Attached());
    EXPECT_TRUE(ShowsPicture(window->btnCon, ":/assets/con_fail.png"));
    EXPECT_TRUE(window->Settings().SettingsValid);
    EXPECT_FALSE(window->TerminateRequested());
    EXPECT_TRUE(window->isVisible());
}

// Settings the start would refuse are refused by the reconnect too, whole:
// the operator hears why, and the separator in use still tells shelf codes.
TEST(ReconnectButton, RefusesSettingsTheStartWouldRefuseAndKeepsTheOnesInUse) {
    const struct {
        const char* Name;
        std::string Separator;
    } cases[] = {{"empty separator", ""}, {"separator of two bytes", "ş"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        InfoBoxRecorder boxes;
        TestProgram program;
        std::unique_ptr<TFrmMain> window = program.Start();
        ASSERT_TRUE(Settle(*window));
        ConGlyphLog glyphs(*window);

        program.WriteConfig(program.HostDir(), c.Separator);
        QTest::mouseClick(window->btnCon, Qt::LeftButton);
        ASSERT_TRUE(Settle(*window));
        EXPECT_EQ(boxes.Texts(), Texts{SeparatorMissing});
        EXPECT_EQ(window->Settings().BarcodeSeparator, "@");
        EXPECT_EQ(glyphs.Take(), Glyphs{TConGlyph::NotConnected});
        EXPECT_TRUE(window->isVisible());
        TypeScan(window.get(), "@C-03");
        EXPECT_EQ(Shown(window->LRAF), "C-03");

        // Mended, the next tap takes the settings and attaches.
        program.WriteConfig(program.HostDir(), "#");
        QTest::mouseClick(window->btnCon, Qt::LeftButton);
        ASSERT_TRUE(Settle(*window));
        EXPECT_EQ(window->Settings().BarcodeSeparator, "#");
        EXPECT_TRUE(window->Server().Attached());
        EXPECT_EQ(boxes.Texts(), Texts{SeparatorMissing});
    }
}

} // namespace
