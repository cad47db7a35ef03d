#pragma once
// A thread of its own that runs the work handed to it, one turn at a time: a
// task posted from any thread, in order, or a step of the owner's when woken
// or when the time the owner names has come. Every lane, watch and marker of
// the program is one, so that what makes them safe is argued here once:
//
// - What the thread shares with others is read and changed only under the
//   queue's monitor (Monitor()); see common/monitor.h for why no wake is lost.
// - A turn runs without the lock: a task or a step may call the server, a
//   file or another worker without holding anyone up.
// - Every exception a turn throws ends at the turn (Failed hears of it); the
//   thread goes on with the next one.
// - The thread starts when its owner is whole (Start) and is joined before
//   any part of the owner it uses goes (Stop, at the start of the owner's
//   destructor); Stop's Interrupt ends a wait inside a turn that the queue
//   cannot see (a gate, a server call).

#include "common/task_queue.h"

#include <atomic>
#include <functional>
#include <thread>

namespace kovrin {

class TWorker {
  public:
    using TClock = TTaskQueue::TClock;
    using TTask = TTaskQueue::TTask;

    // The owner's hooks, all on the worker's thread; any may be empty.
    struct TLoop {
        std::function<void()> Begin; // first
        // When Step is next due; max when only a wake calls it. Runs under the
        // monitor's lock: reads what it guards, must not throw.
        std::function<TClock::time_point()> Due;
        std::function<void()> Step;
        std::function<void()> End; // last, after Stop
        // What a turn threw.
        std::function<void(const char* what)> Failed;
    };

    explicit TWorker(TLoop loop);
    // Stops, unless the owner did.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    void Start();
    // Any thread but the worker's own. Raises the stop flag, drops the tasks
    // not yet begun, runs Interrupt, and waits for the thread to end (after End).
    void Stop(const std::function<void()>& interrupt = {});

    // Any thread: Task runs on the worker's thread, after what was posted
    // before. Dropped once stopped.
    void Post(TTask task) { queue_.Post(std::move(task)); }
    // Any thread: a turn comes at once.
    void Wake() { queue_.Wake(); }
    // Any other thread: waits until every task posted so far has run.
    void WaitIdle() { queue_.WaitIdle(); }

    // Up from Stop on: a long wait inside a turn looks at it.
    const std::atomic<bool>& StopFlag() const { return stopping_; }
    TMonitor& Monitor() { return queue_.Monitor(); }
    const TMonitor& Monitor() const { return queue_.Monitor(); }

  private:
    void Run();
    void Turn(const std::function<void()>& work);
    void Fail(const char* what);

    const TLoop loop_;
    TTaskQueue queue_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace kovrin
