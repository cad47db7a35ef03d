// The real main window in a process of its own, driven line by line from
// standard input, so that a test can kill it with SIGKILL at any moment and
// start it again on the same program directory. It prints what the screen
// shows after every command, once the command is done:
//
//   state SHELF|SKOD,RAF,MIKTAR,BARKOD1,DURUM;...     (RX in its order)
//
// first when the window is up, then after each command: "scan CODE" (the key
// events of CODE and Enter), "plus", "minus", "close" (the window's close; it
// prints "closed" or "stayed"), "syncs" (prints "syncs N": the syncs of SQLite
// files so far, under the power-cut model). A message box prints "box TEXT" and
// is closed; a question prints "question TEXT" and is answered no.
//
//   kovrin_scan_driver PROGRAM_DIR
//
// With KOVRIN_POWER_CUT set, SQLite writes reach the disk only when synced
// (support/power_cut_vfs.h), so that a SIGKILL is a power cut; with
// KOVRIN_CUT_AT_SYNC=N as well, the driver cuts its own power at the Nth sync.

#include "common/infobox.h"
#include "support/keys.h"
#include "support/power_cut_vfs.h"
#include "ui/application.h"
#include "ui/frm_main.h"

#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void PrintState(kovrin::TFrmMain& window) {
    std::string line = "state " + window.Screen().LRAF + "|";
    for (const kovrin::TRxRow& row : window.RX().Rows()) {
        char miktar[32];
        std::snprintf(miktar, sizeof miktar, "%g", row.MIKTAR);
        line += std::to_string(row.SKOD) + "," + row.RAF + "," + miktar + "," + row.BARKOD1 + "," +
                (row.DURUM ? std::to_string(*row.DURUM) : "") + ";";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kovrin_scan_driver PROGRAM_DIR\n");
        return 2;
    }
    if (std::getenv("KOVRIN_POWER_CUT")) {
        const char* cut = std::getenv("KOVRIN_CUT_AT_SYNC");
        kovrin::test::InstallPowerCutVfs(cut ? std::atol(cut) : 0);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    kovrin::TApplication app(appArgc, argv);
    kovrin::SetInfoBoxHandler([](const std::string& text) {
        std::printf("box %s\n", OneLine(text).c_str());
        std::fflush(stdout);
    });
    kovrin::SetQuestionBoxHandler([](const std::string& text) {
        std::printf("question %s\n", OneLine(text).c_str());
        std::fflush(stdout);
        return false;
    });
    kovrin::TFrmMain window(argv[1]);
    if (window.TerminateRequested())
        return 1;
    // No synchronisation: what the store holds is what the shelf writes put there.
    window.Timer1.setInterval(24 * 3600 * 1000);
    window.show();
    window.activateWindow();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&window);
    QApplication::processEvents();
    PrintState(window);
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command.starts_with("scan "))
            kovrin::test::TypeScan(&window, command.substr(5));
        else if (command == "syncs") {
            std::printf("syncs %ld\n", kovrin::test::PowerCutSyncs());
            std::fflush(stdout);
            continue;
        } else if (command == "plus" || command == "minus")
            QTest::mouseClick(command == "plus" ? window.BArttir : window.BAzalt, Qt::LeftButton);
        else if (command == "close") {
            const bool closed = window.close();
            std::printf("%s\n", closed ? "closed" : "stayed");
            std::fflush(stdout);
            if (closed)
                return 0;
            continue;
        }
        // The labels drawn, as the operator would see them.
        QApplication::processEvents();
        PrintState(window);
    }
    return 0;
}
