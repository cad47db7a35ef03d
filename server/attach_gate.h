#pragma once
// One attach at a time to the host database, for the lanes of one program.
// The engine (embedded, and the network server's alike) that is asked for a
// second attachment while it still opens the database for a first one waits
// a whole second before it looks again: two lanes attaching at once made the
// start-up a second slower. Behind the gate the second attach finds the
// database open and takes milliseconds.

#include "common/monitor.h"

#include <atomic>

namespace kovrin {

class TAttachGate {
  public:
    // Holds the gate for one attach. Passed() is false when the waiter
    // stopped (Stop, then Wake) before the gate was free: nothing is held.
    class TPass {
      public:
        TPass(TAttachGate& gate, const std::atomic<bool>& stop);
        ~TPass();
        TPass(const TPass&) = delete;
        TPass& operator=(const TPass&) = delete;
        bool Passed() const { return passed_; }

      private:
        TAttachGate& gate_;
        bool passed_ = false;
    };

    // Any thread: waiters look at their stop flag again.
    void Wake();

  private:
    TMonitor monitor_;
    bool held_ = false; // under the monitor
};

} // namespace kovrin
