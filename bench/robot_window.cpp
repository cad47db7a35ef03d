// kovrin-robot's window start, for tools/bench-startup.sh: the same
// application object and the same RunMainWindow as the program, on the
// program directory DIR, with the main window closed MS milliseconds after it
// was shown.

#include "close_after_shown.h"
#include "ui/application.h"
#include "ui/frm_main.h"
#include "ui/gui.h"

#include <cstdio>

int main(int argc, char** argv) {
    const int idleMs = IdleMsArgument(argc, argv, "MS DIR");
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MS DIR\n", argv[0]);
        return 2;
    }
    int appArgc = 1;
    kovrin::TApplication app(appArgc, argv);
    TCloseAfterShown closer(
        [](QWidget* window) { return qobject_cast<kovrin::TFrmMain*>(window) != nullptr; }, idleMs);
    return kovrin::RunMainWindow(argv[2]);
}
