#include "close_after_shown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TCloseAfterShown::TCloseAfterShown(std::function<bool(QWidget*)> matches, int ms)
    : matches_(std::move(matches)), ms_(ms) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool TCloseAfterShown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && matches_(widget)) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(ms_, widget, &QWidget::close);
        }
    }
    return false;
}

int IdleMsArgument(int argc, char** argv, const char* usage) {
    int ms = -1;
    if (argc >= 2) {
        const char* text = argv[1];
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, ms);
        if (error != std::errc() || stop != end || *text == '\0')
            ms = -1;
    }
    if (ms < 0) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        std::exit(2);
    }
    return ms;
}
