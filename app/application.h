#pragma once

#include <QApplication>
#include <functional>

namespace kovrin {

// The application object. Qt does not carry exceptions through its event loop,
// so every exception that escapes an event handler is caught here and handed to
// the exception hook, which discards it; the program stays usable.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Receives the text of each discarded exception; by default one line on stderr.
    static std::function<void(const char* what)> ExceptionHook;
};

} // namespace kovrin
