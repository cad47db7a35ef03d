#include "ui/gui.h"

#include "common/infobox.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"
#include "server/settings_failure.h"
#include "store/count_book.h"
#include "store/file_lock.h"
#include "ui/box_keys.h"
#include "ui/frm_main.h"
#include "ui/infobox_dialog.h"
#include "ui/leave_dialogs.h"
#include "ui/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>

namespace kovrin {
namespace {

// Closes Window the normal way once no message loop of a box runs on the
// stack: the box open now is left as Esc would leave it, and the close waits
// until its loop has ended, so that nothing is freed under a running loop.
// Codes scanned meanwhile are counted first: those typed behind the box, and
// those waiting for a lookup's answer.
void CloseWhenFree(TFrmMain* window) {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        box->reject();
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() ||
        window->BoxKeys().Waiting() > 0 || window->Workflow().Waiting()) {
        QTimer::singleShot(10, window, [window] { CloseWhenFree(window); });
        return;
    }
    window->close();
}

} // namespace

int RunMainWindow(const std::string& home) {
    InstallInfoBoxDialog();
    // One window per program directory: two would count into one book.
    const TFileLock held(AddBackslash(home) + CountBookFileName + ".lock");
    if (!held.Held()) {
        Tell(LogApp, "another window holds " + AddBackslash(home) + "; this one ends");
        InfoBox(AlreadyOpenMessage);
        return 1;
    }
    // The signals are taken from the start on: the settings dialog opens
    // inside the window's construction, and a signal then ends the start as
    // leaving the dialog does.
    TFrmMain* shown = nullptr;
    TLeaveDialogs leave;
    TTerminationSignals ending([&shown, &leave] {
        if (shown)
            CloseWhenFree(shown);
        else
            leave.Start();
    });
    auto* FrmMain = new TFrmMain(home);
    if (FrmMain->TerminateRequested()) {
        const std::string failure = SettingsFailureText(FrmMain->Settings());
        Tell(LogApp, failure);
        delete FrmMain;
        return 1;
    }
    // Closing the main window frees it, which ends the application.
    FrmMain->setAttribute(Qt::WA_DeleteOnClose);
    FrmMain->show();
    FrmMain->activateWindow();
    shown = FrmMain;
    return QApplication::exec();
}

} // namespace kovrin
