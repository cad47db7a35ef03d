// RunMainWindow as the program runs it: the window on the program directory it
// is given, and a start that ends because the settings failed, with the one
// line on standard error that says which file or connection failed.

#include "common/infobox.h"
#include "store/count_book.h"
#include "store/file_lock.h"
#include "support/keys.h"
#include "support/modal.h"
#include "support/program_dir.h"
#include "support/robot_rows.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/frm_ayar.h"
#include "ui/frm_main.h"
#include "ui/gui.h"
#include "ui/infobox_dialog.h"
#include "ui/termination_signals.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sstream>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// The lines of Text that the program wrote as its own (Qt may add others).
std::vector<std::string> ProgramLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("kovrin-robot: "))
            lines.push_back(line);
    return lines;
}

// Answers every message box RunMainWindow's own handler shows with "Tamam"
// while it lives.
class MessageBoxesConfirmed {
  public:
    MessageBoxesConfirmed() {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<TInfoBoxDialog*>(QApplication::activeModalWidget())) {
                ++count_;
                ClickButton(box, QStringLiteral("Tamam"));
            }
        });
        poll_.start();
    }
    int Count() const { return count_; }

  private:
    QTimer poll_;
    int count_ = 0;
};

// Runs Act once on the main window RunMainWindow shows, from inside its event
// loop, while this object lives.
class WhenWindowShown {
  public:
    explicit WhenWindowShown(std::function<void(TFrmMain&)> act) : act_(std::move(act)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<TFrmMain*>(widget);
                if (window && window->isVisible()) {
                    poll_.stop();
                    act_(*window);
                    return;
                }
            }
        });
        poll_.start();
    }

  private:
    QTimer poll_;
    std::function<void(TFrmMain&)> act_;
};

// RunMainWindow on Home; its message box handler goes again afterwards.
struct TWindowRun {
    int exitCode;
    std::vector<std::string> lines;
};
TWindowRun RunWindow(const std::string& home) {
    const InfoBoxHandler previous = SetInfoBoxHandler({});
    testing::internal::CaptureStderr();
    const int exitCode = RunMainWindow(home);
    const std::string err = testing::internal::GetCapturedStderr();
    SetInfoBoxHandler(previous);
    return {exitCode, ProgramLines(err)};
}

TEST(RunMainWindow, AFailedStartNamesTheFileOrTheServer) {
    enum TAnswer { Escape, ConfirmMissingPath };
    const struct {
        const char* name;
        std::function<void(TestProgram&)> prepare;
        TAnswer answer;
        int boxes;
        std::function<std::string(const TestProgram&)> line;
        int version = 15000;
    } cases[] = {
        {"config.ini missing",
         [](TestProgram& p) { QFile::remove(QString::fromStdString(p.Dir.Path() + "config.ini")); },
         Escape, 0,
         [](const TestProgram& p) {
             return "config.ini is missing at " + p.Dir.Path() + "config.ini";
         }},
        {"the host's Config.ini missing",
         [](TestProgram& p) { p.WriteConfig(p.Dir.Path() + "yok/"); }, Escape, 1,
         [](const TestProgram& p) {
             return "the host program's Config.ini is missing at " + p.Dir.Path() +
                    "yok/Config.ini";
         }},
        {"the dialog's host directory without Config.ini",
         [](TestProgram& p) { QFile::remove(QString::fromStdString(p.Dir.Path() + "config.ini")); },
         ConfirmMissingPath, 1,
         [](const TestProgram& p) {
             return "the host program's Config.ini is missing at " + p.Dir.Path() +
                    "bos/Config.ini";
         }},
        {"no database", [](TestProgram& p) { p.WriteHostConfig(p.Dir.Path() + "yok/"); }, Escape, 1,
         [](const TestProgram& p) {
             return "the server " + p.Dir.Path() +
                    "yok/DATA.FDB was not reached or its version was refused";
         }},
        {"a separator that is not ASCII", [](TestProgram& p) { p.WriteConfig(p.HostDir(), "ş"); },
         Escape, 1,
         [](const TestProgram& p) {
             return "bayrac in " + p.Dir.Path() +
                    "config.ini is \"ş\", not one printable ASCII character";
         }},
        {"an old database", [](TestProgram&) {}, Escape, 1,
         [](const TestProgram& p) {
             return "the server " + p.DatabasePath() +
                    " was not reached or its version was refused";
         },
         14999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgram program({.version = c.version});
        c.prepare(program);
        MessageBoxesConfirmed boxes;
        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            if (c.answer == Escape) {
                PressEscape(dialog);
                return;
            }
            TypeInto(dialog.Edit1, program.Dir.Path() + "bos/");
            PressTamam(dialog);
        });
        const TWindowRun run = RunWindow(program.Dir.Path());
        EXPECT_TRUE(answer.Shown());
        EXPECT_EQ(boxes.Count(), c.boxes);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lines, std::vector<std::string>{"kovrin-robot: " + c.line(program)});
    }
}

// After an entry the dialog refuses, Esc or the close button still leaves it,
// and the start ends as when the dialog is left at once.
TEST(RunMainWindow, TheSettingsDialogLetsGoAfterARefusedEntry) {
    const struct {
        const char* name;
        std::string path;
        std::string separator;
        bool closeButton;
    } cases[] = {
        {"no path, then Esc", "", "@", false},
        {"no path, then the close button", "", "@", true},
        {"no separator, then Esc", "yok/", "", false},
        {"no separator, then the close button", "yok/", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgram program;
        QFile::remove(QString::fromStdString(program.Dir.Path() + "config.ini"));
        MessageBoxesConfirmed boxes;
        SettingsDialogAnswer answer([&](TFrmAyar& dialog) {
            TypeInto(dialog.Edit1, c.path);
            TypeInto(dialog.Edit2, c.separator);
            PressTamam(dialog);
            EXPECT_TRUE(dialog.isVisible());
            if (c.closeButton)
                dialog.close(); // the close event the title bar's button sends
            else
                PressEscape(dialog);
        });
        const TWindowRun run = RunWindow(program.Dir.Path());
        EXPECT_TRUE(answer.Shown());
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lines, std::vector<std::string>{"kovrin-robot: config.ini is missing at " +
                                                      program.Dir.Path() + "config.ini"});
    }
}

TEST(RunMainWindow, StartsOnTheGivenDirectoryAndEndsWhenTheWindowCloses) {
    TestProgram program;
    std::string appDir;
    const WhenWindowShown shown([&](TFrmMain& window) {
        appDir = window.Settings().AppDir;
        window.close();
    });
    const TWindowRun run = RunWindow(program.Dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{});
    EXPECT_EQ(appDir, program.Dir.Path());
}

// A termination signal closes the window the normal way: the rows counted on
// the current shelf are written into the local store before the program ends.
TEST(RunMainWindow, ATerminationSignalClosesTheWindowAndKeepsItsRows) {
    TestProgram program;
    // As the program does in main; here for this thread alone, which the
    // signal is sent to.
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    BlockTerminationSignals();
    const WhenWindowShown shown([](TFrmMain& window) {
        TypeScan(&window, "@A");
        TypeScan(&window, ParasetamolBarcode);
        pthread_kill(pthread_self(), SIGTERM);
    });
    const TWindowRun run = RunWindow(program.Dir.Path());
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<TRxRow> stored{{1, ParasetamolBarcode, 1, "A", 0}};
    EXPECT_EQ(LocalRows(program.StorePath()), stored);
}

// A signal while a box's message loop runs: the box is left as Esc leaves
// it, and the window closes the normal way once that loop has ended; nothing
// is freed under it, and the rows counted are written, the code scanned while
// the box was up included.
TEST(RunMainWindow, ASignalWhileABoxIsOpenClosesTheWindowAfterTheBox) {
    const struct {
        const char* what;
        std::function<void(TFrmMain&)> open;
    } boxes[] = {
        {"the status box", [](TFrmMain& window) { window.ShowConnectionStatus(); }},
        {"a malformed Karekod", [](TFrmMain& window) { TypeScan(&window, "0108699514012375"); }},
        {"a question", [](TFrmMain&) { QuestionBox("Emin misiniz?"); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.what);
        TestProgram program;
        sigset_t before;
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        BlockTerminationSignals();
        bool boxReturned = false;
        const WhenWindowShown shown([&](TFrmMain& window) {
            TypeScan(&window, "@A");
            TypeScan(&window, ParasetamolBarcode);
            // A code scanned while the box is up, then the signal, from inside its loop.
            QTimer::singleShot(60, [&window] { TypeScan(&window, ParasetamolBarcode); });
            QTimer::singleShot(120, [] { pthread_kill(pthread_self(), SIGTERM); });
            box.open(window);
            boxReturned = true;
        });
        const TWindowRun run = RunWindow(program.Dir.Path());
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(boxReturned);
        const std::vector<TRxRow> stored{{1, ParasetamolBarcode, 2, "A", 0}};
        EXPECT_EQ(LocalRows(program.StorePath()), stored);
    }
}

// One window per program directory: a second one (a double tap on the icon)
// is refused at once with a box and exit code 1, before it touches anything;
// the first goes on and ends as ever.
TEST(RunMainWindow, ASecondWindowOnTheSameDirectoryIsRefused) {
    TestProgram program;
    // The catalogue off: the first window's refresh would only cost time.
    program.Dir.Write("config.ini",
                      program.Dir.Read("config.ini") + "[catalogue]\nmax_age_hours=0\n");
    QProcess first;
    first.setProcessEnvironment([] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }());
    first.setProgram(QStringLiteral(KOVRIN_ROBOT_EXE));
    first.setArguments({QStringLiteral("--dir"), QString::fromStdString(program.Dir.Path())});
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    const std::string lock = program.Dir.Path() + CountBookFileName + ".lock";
    // Up once it holds the directory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TFileLock(lock).Held(); }, 60000));
    const std::string book = program.Dir.Path() + CountBookFileName;
    // The book's file is there a moment before its first page: the first
    // window has made it once the page is written (what follows goes to the
    // journal beside it until the close).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(QString::fromStdString(book)) &&
                   !TempProgramDir::ReadFile(book).empty();
        },
        60000));
    const std::string bookBefore = TempProgramDir::ReadFile(book);

    const MessageBoxesConfirmed confirmed;
    const TWindowRun run = RunWindow(program.Dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(confirmed.Count(), 1);
    EXPECT_EQ(TempProgramDir::ReadFile(book), bookBefore);
    EXPECT_TRUE(EndBySignal(first, SIGTERM));
    EXPECT_EQ(first.exitCode(), 0);
    // Gone with the first: the directory is free again.
    EXPECT_TRUE(TFileLock(lock).Held());
}

} // namespace
