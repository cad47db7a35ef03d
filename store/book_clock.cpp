#include "store/book_clock.h"

#include <algorithm>

namespace kovrin {

TBookClock Advance(const TBookClock& clock, long long wall) {
    if (clock.Now == 0 && clock.Wall == 0)
        return {wall, wall};
    const long long step = std::clamp(wall - clock.Wall, 0LL, SecondsPerDay);
    return {clock.Now + step, wall};
}

} // namespace kovrin
