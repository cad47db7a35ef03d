#pragma once

#include <QApplication>

namespace kovrin {

// The application object. Qt does not carry exceptions through its event loop,
// so every exception that escapes an event handler is caught here and
// discarded; the program stays usable.
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Drops an exception that no handler caught: the operator sees nothing, field
// support finds one line on standard error.
void DiscardException(const char* what);

} // namespace kovrin
