#pragma once
// The one way this program's threads share state: a mutex and a condition
// variable, and nothing else between them.
//
// Why no change is missed: every change is made under the lock and wakes
// every waiter once the lock is let go; every wait looks at its condition (and
// at its deadline, which may move with the state) under the lock before it
// sleeps and again after each wake. A change made between a waiter's look and
// its sleep cannot happen, since both are under the lock.
//
// What runs under the lock must be short and must not wait for anything (a
// server call, a file, another monitor, this one again: the lock is not
// recursive).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kovrin {

class TMonitor {
  public:
    using TClock = std::chrono::steady_clock;

    // F under the lock; returns what F returns.
    template <typename F> auto Read(F&& f) const {
        const std::lock_guard lock(mutex_);
        return f();
    }

    // F under the lock, then every waiter looks again.
    template <typename F> auto Change(F&& f) {
        const TNotifyAfter notify{changed_};
        const std::lock_guard lock(mutex_);
        return f();
    }

    // Waits until Ready() holds or the time Due() names has come (both looked
    // at under the lock, again after every change), then runs F under the same
    // lock and wakes every waiter. F learns which: true when Ready() held.
    template <typename P, typename D, typename F> auto ChangeWhen(P&& ready, D&& due, F&& f) {
        const TNotifyAfter notify{changed_};
        std::unique_lock lock(mutex_);
        return f(Wait(lock, ready, due));
    }

    // Waits until Ready() holds, or Until passed; true when it held.
    template <typename P>
    bool WaitUntil(P&& ready, TClock::time_point until = TClock::time_point::max()) const {
        std::unique_lock lock(mutex_);
        const auto due = [until] { return until; };
        return Wait(lock, ready, due);
    }

  private:
    struct TNotifyAfter {
        std::condition_variable& changed;
        ~TNotifyAfter() { changed.notify_all(); }
    };

    template <typename P, typename D>
    bool Wait(std::unique_lock<std::mutex>& lock, P& ready, D& due) const {
        for (;;) {
            if (ready())
                return true;
            const TClock::time_point until = due();
            if (until == TClock::time_point::max())
                changed_.wait(lock);
            else if (TClock::now() >= until)
                return false;
            else
                changed_.wait_until(lock, until);
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

} // namespace kovrin
