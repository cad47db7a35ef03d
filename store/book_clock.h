#pragma once
// The clock the box memory ages by. A handheld's wall clock jumps: back to
// 2000 after a flat battery, a year ahead by a typing slip, and back again
// when someone notices. The book's clock follows the wall clock between two
// of its actions but never goes back, and a step forward counts at most one
// day: a box is forgotten after so many days of the handheld's own counting,
// never because the wall clock jumped.

namespace kovrin {

inline constexpr long long SecondsPerDay = 24 * 60 * 60;

struct TBookClock {
    long long Now = 0;  // the book's time, seconds
    long long Wall = 0; // the wall clock (seconds since 1970) at the last action
};

// The clock at an action whose wall clock shows Wall. A book without a clock
// yet (both 0) starts at the wall clock.
TBookClock Advance(const TBookClock& clock, long long wall);

} // namespace kovrin
