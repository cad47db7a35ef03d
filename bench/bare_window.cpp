// The smallest program of the main window's kind, for tools/bench-startup.sh:
// the same application class showing an empty 240 x 270 window. With
// KOVRIN_QUIT_AFTER_MS=N it closes N ms after the window was shown, as
// kovrin-robot does.

#include "ui/application.h"

#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    kovrin::TApplication app(argc, argv);
    QWidget window;
    window.resize(240, 270);
    window.show();
    bool ok = false;
    const int quitAfterMs = qEnvironmentVariableIntValue("KOVRIN_QUIT_AFTER_MS", &ok);
    if (ok && quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, &window, &QWidget::close);
    return QApplication::exec();
}
