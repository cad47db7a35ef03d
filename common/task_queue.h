#pragma once
// Work handed from any thread to the one thread that runs it, in the order it
// was handed over. The queue's monitor also guards what its owner shares with
// that thread, so that one lock orders both.

#include "common/monitor.h"

#include <deque>
#include <functional>

namespace kovrin {

class TTaskQueue {
  public:
    using TClock = TMonitor::TClock;
    using TTask = std::function<void()>;

    // Posted runs under the lock after each task is queued: how a thread that
    // does not wait on this queue (an event loop) is woken.
    explicit TTaskQueue(std::function<void()> posted = {});

    // Any thread. False, and Task dropped, once the queue is closed.
    bool Post(TTask task);
    // Any thread: the next turn comes at once, a task if one is queued, else
    // a step, even when no time is due.
    void Wake();
    // Any thread: what is queued is dropped, and so is whatever comes later.
    // False when it was closed already.
    bool Close();

    // The running thread's.
    enum class TKind { Task, Step, Closed };
    struct TTurn {
        TKind Kind = TKind::Closed;
        TTask Task;
    };
    // Waits for the next turn: a task, a wake or the time Due() names (looked
    // at under the lock, again after every change of the monitor), or the
    // close. Due() must not throw.
    TTurn Next(const std::function<TClock::time_point()>& due);
    // The next task without waiting; none when the queue is empty or closed.
    TTask Take();
    // The task the last Next gave has ended.
    void Done();

    // Any other thread: waits until every task queued so far has ended (or was dropped).
    void WaitIdle();

    TMonitor& Monitor() { return monitor_; }
    const TMonitor& Monitor() const { return monitor_; }

  private:
    const std::function<void()> posted_;
    TMonitor monitor_;
    std::deque<TTask> tasks_;
    bool running_ = false;
    bool woken_ = false;
    bool closed_ = false;
};

} // namespace kovrin
