#pragma once
// The synchronisation tick: carries the unsent rows of the local store into the
// server's ROBOT table, deletes them locally after a complete transfer and tells
// the connection state.

#include "data/components.h"

#include <QDateTime>
#include <functional>

namespace kovrin {

class TSync {
  public:
    explicit TSync(TRobotComponents& components);

    // One tick. Errors other than a row's database error pass on to the caller
    // after QGEN is bound back to the server connection. A tick that falls due
    // while another runs (inside its message box) is skipped.
    void Timer1Timer();

    // When a tick last reached the server; invalid before the first.
    QDateTime LastReached() const { return lastReached_; }
    // Unsent rows in the local store, or -1 when the store cannot be read.
    int WaitingRows();

    // The operator closes DB to reconnect: whatever a tick closed before is
    // the operator's now, and ticks leave it to the operator.
    void ForgetLostConnection() { closedByTick_ = false; }

    std::function<void(int index)> SetConGlyph;

  private:
    bool Reattach();
    void Transfer();
    TRobotComponents& c;
    bool running_ = false;
    // DB was closed by a tick that lost the server (not by the operator): the
    // next tick attaches again on its own.
    bool closedByTick_ = false;
    QDateTime lastReached_;
};

} // namespace kovrin
