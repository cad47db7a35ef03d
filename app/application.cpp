#include "app/application.h"

#include <cstdio>
#include <exception>

namespace kovrin {

std::function<void(const char*)> TApplication::ExceptionHook = [](const char* what) {
    std::fprintf(stderr, "kovrin-robot: discarded exception: %s\n", what);
};

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ExceptionHook(e.what());
    } catch (...) {
        ExceptionHook("unknown exception");
    }
    return false;
}

} // namespace kovrin
