#pragma once
// Whose keys they are: the scanner types a code as a burst of key presses a
// few milliseconds apart, an operator's fingers come far slower. Judged by the
// times the input itself gave the key events, so a busy window cannot blur them.

#include <cstdint>

namespace kovrin {

// The longest pause between two key presses of one scanner burst.
inline constexpr std::uint64_t ScannerKeyGapMs = 40;
// Key presses in a row at that pace that make a burst: two may be an
// operator's quick pair (a Shift and its letter), three are the scanner.
inline constexpr int ScannerBurstKeys = 3;

class TKeyBursts {
  public:
    enum class TOwner {
        Undecided, // held until a next key (or none) tells
        Scanner,
        Operator,
    };
    struct TVerdict {
        TOwner Held = TOwner::Undecided; // the keys held before this one
        TOwner Key = TOwner::Undecided;  // this key
    };

    // A key went down at Timestamp (milliseconds, the input's clock). Acting:
    // a key that acts at once where the operator is asked (Enter, Escape); it
    // never waits, and a burst ends with it.
    TVerdict Press(std::uint64_t timestamp, bool acting);
    // No key came after the held ones, or the operator tapped: they are the
    // operator's. False when none was held.
    bool Settle();
    int Held() const { return state_ == TState::Held ? held_ : 0; }

  private:
    enum class TState { Idle, Held, Scanner };
    TState state_ = TState::Idle;
    int held_ = 0;
    bool seen_ = false;
    std::uint64_t last_ = 0;
};

} // namespace kovrin
