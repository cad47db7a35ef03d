#pragma once
// The signals that end a session from outside (SIGTERM from a logout or a
// service manager, SIGHUP, SIGINT) close the main window the normal way, so
// that the rows counted on the current shelf are written first. Left to their
// default, or to the handler the Firebird client installs, they would end the
// program without its close (or not at all).

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kovrin {

// Blocks the signals in the calling thread and in every thread it starts
// later: call it first in main, before any thread exists.
void BlockTerminationSignals();

// Takes the blocked signals from the event loop and runs OnSignal for each.
class TTerminationSignals : public QObject {
  public:
    explicit TTerminationSignals(std::function<void()> onSignal);
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  private:
    void Read();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onSignal_;
};

} // namespace kovrin
