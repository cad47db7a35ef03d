#include "ui/application.h"

#include <cstdio>
#include <exception>

namespace kovrin {

void DiscardException(const char* what) {
    std::fprintf(stderr, "kovrin-robot: discarded exception: %s\n", what);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        DiscardException(e.what());
    } catch (...) {
        DiscardException("unknown exception");
    }
    return false;
}

} // namespace kovrin
