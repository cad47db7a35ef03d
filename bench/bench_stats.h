#pragma once
// Timing, summaries and tables shared by the benchmarks. They report what they
// measure and compare it with their goals; nothing fails on a slow run.

#include <chrono>
#include <string>
#include <vector>

namespace kovrin::bench {

using Clock = std::chrono::steady_clock;

// Milliseconds from From to To.
double Ms(Clock::time_point from, Clock::time_point to);

// Wall and processor time (user + system, this process) from its start.
class TStopwatch {
  public:
    TStopwatch();
    double WallSeconds() const;
    double CpuSeconds() const;

  private:
    Clock::time_point wall_;
    double cpu_;
};

// Processor time and involuntary context switches of the calling thread from
// its start. On a shared machine a short step that was switched out includes
// a time slice of some other process (a few milliseconds): Preempted tells.
// Only for steps that wake no thread of their own: a woken thread may take
// the processor from its waker, which counts as a switch too.
class TThreadWatch {
  public:
    TThreadWatch();
    double CpuMs() const;
    bool Preempted() const;

  private:
    double cpu_;
    long switches_;
};

struct TSummary {
    double Median = 0;
    double P99 = 0; // nearest rank
};
TSummary Summarize(std::vector<double> samples);

// Value with a fixed number of decimals.
std::string Fixed(double value, int decimals);
// "ok" or "MISSED", for a goal line.
std::string Verdict(bool met);

// Text rows printed in aligned columns; the first column is left-aligned, the
// others right-aligned.
class TTable {
  public:
    explicit TTable(std::vector<std::string> header);
    void Add(std::vector<std::string> row);
    void Print() const;

  private:
    std::vector<std::vector<std::string>> rows_;
};

} // namespace kovrin::bench
