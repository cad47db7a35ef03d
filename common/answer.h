#pragma once
// An answer one thread gives and another waits for, and may give up on. When
// the giver may outlive the wait, both hold the answer (a shared_ptr): the
// last one lets go of what was given and never taken.

#include "common/monitor.h"

#include <optional>
#include <utility>

namespace kovrin {

template <typename T> class TAnswer {
  public:
    using TClock = TMonitor::TClock;

    void Give(T value) {
        monitor_.Change([&] { value_ = std::move(value); });
    }
    // The answer, when given before Until; it is taken: a later wait finds none.
    std::optional<T> WaitUntil(TClock::time_point until) {
        return monitor_.ChangeWhen([this] { return value_.has_value(); }, [until] { return until; },
                                   [this](bool) { return std::exchange(value_, std::nullopt); });
    }

  private:
    TMonitor monitor_;
    std::optional<T> value_;
};

} // namespace kovrin
