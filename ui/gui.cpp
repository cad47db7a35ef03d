#include "ui/gui.h"

#include "data/settings_failure.h"
#include "ui/frm_main.h"
#include "ui/infobox_dialog.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace kovrin {

int RunMainWindow(const std::string& home) {
    InstallInfoBoxDialog();
    auto* FrmMain = new TFrmMain(home);
    if (FrmMain->TerminateRequested()) {
        std::fprintf(stderr, "kovrin-robot: %s\n",
                     SettingsFailureText(FrmMain->Settings()).c_str());
        delete FrmMain;
        return 1;
    }
    // Closing the main window frees it, which ends the application.
    FrmMain->setAttribute(Qt::WA_DeleteOnClose);
    FrmMain->show();
    FrmMain->activateWindow();
    // Measurement aid for tools/bench-startup.sh: KOVRIN_QUIT_AFTER_MS=N closes the
    // window (the normal way, as the operator would) N ms after it was shown.
    bool quitSet = false;
    const int quitAfterMs = qEnvironmentVariableIntValue("KOVRIN_QUIT_AFTER_MS", &quitSet);
    if (quitSet && quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, FrmMain, &QWidget::close);
    return QApplication::exec();
}

} // namespace kovrin
