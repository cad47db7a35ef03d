#include "app/gui.h"

#include "app/frm_main.h"
#include "config/infobox_dialog.h"

#include <QApplication>

namespace kovrin {

int RunMainWindow() {
    InstallInfoBoxDialog();
    auto* FrmMain = new TFrmMain;
    if (FrmMain->TerminateRequested()) {
        delete FrmMain;
        return 1;
    }
    // Closing the main window frees it, which ends the application.
    FrmMain->setAttribute(Qt::WA_DeleteOnClose);
    FrmMain->show();
    FrmMain->activateWindow();
    return QApplication::exec();
}

} // namespace kovrin
