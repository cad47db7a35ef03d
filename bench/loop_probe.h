#pragma once
// How live an event loop stays: a timer due every 10 ms that records how late
// each firing comes. A loop held up for 300 ms shows as one firing about
// 290 ms late; an idle loop fires within a fraction of a millisecond.

#include "bench_stats.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

namespace kovrin::bench {

class TLoopProbe : public QObject {
  public:
    explicit TLoopProbe(std::chrono::milliseconds period = std::chrono::milliseconds(10));
    // Starts recording afresh.
    void Start();
    // Stops; a hold-up still going on at the call counts as a late firing.
    void Stop();
    // How late the most delayed firing came, in milliseconds (0 when none was late).
    double LongestStallMs() const;
    // Median and p99 of how late each firing came.
    TSummary Stalls() const;

  private:
    void Fired();
    std::chrono::milliseconds period_;
    QTimer timer_;
    Clock::time_point last_;
    std::vector<double> late_;
};

// Runs the event loop of this thread until Done is true (asked every 2 ms) or
// Limit has passed; false when Limit ended it.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Runs the event loop of this thread for Span.
void RunLoopFor(std::chrono::milliseconds span);

} // namespace kovrin::bench
