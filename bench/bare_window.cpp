// The smallest program of the main window's kind, for tools/bench-startup.sh:
// the same application class showing an empty 240 x 270 window, closed MS
// milliseconds after it was shown.

#include "close_after_shown.h"
#include "ui/application.h"

#include <QWidget>

int main(int argc, char** argv) {
    const int idleMs = IdleMsArgument(argc, argv, "MS");
    int appArgc = 1;
    kovrin::TApplication app(appArgc, argv);
    TCloseAfterShown closer([](QWidget*) { return true; }, idleMs);
    QWidget window;
    window.resize(240, 270);
    window.show();
    return QApplication::exec();
}
