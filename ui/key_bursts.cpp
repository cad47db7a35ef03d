#include "ui/key_bursts.h"

namespace kovrin {

TKeyBursts::TVerdict TKeyBursts::Press(std::uint64_t timestamp, bool acting) {
    const bool fast = seen_ && timestamp >= last_ && timestamp - last_ <= ScannerKeyGapMs;
    seen_ = true;
    last_ = timestamp;
    TVerdict verdict;
    if (fast && state_ == TState::Scanner) {
        verdict.Key = TOwner::Scanner;
        return verdict;
    }
    if (fast && state_ == TState::Held) {
        if (++held_ >= ScannerBurstKeys) {
            state_ = TState::Scanner;
            verdict.Held = verdict.Key = TOwner::Scanner;
        } else if (acting) {
            // Too short for a code: an operator's key and the Enter after it.
            state_ = TState::Idle;
            verdict.Held = verdict.Key = TOwner::Operator;
        }
        return verdict;
    }
    // A pause: a new run begins, and a run held before it was too short for a burst.
    if (state_ == TState::Held)
        verdict.Held = TOwner::Operator;
    if (acting) {
        state_ = TState::Idle;
        verdict.Key = TOwner::Operator;
        return verdict;
    }
    state_ = TState::Held;
    held_ = 1;
    return verdict;
}

bool TKeyBursts::Settle() {
    if (state_ != TState::Held)
        return false;
    state_ = TState::Idle;
    return true;
}

} // namespace kovrin
