#include "bench_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace kovrin::bench {

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long ThreadInvoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

} // namespace

TThreadWatch::TThreadWatch() : cpu_(ThreadCpuMs()), switches_(ThreadInvoluntarySwitches()) {}

double TThreadWatch::CpuMs() const {
    return ThreadCpuMs() - cpu_;
}

bool TThreadWatch::Preempted() const {
    return ThreadInvoluntarySwitches() != switches_;
}

TStopwatch::TStopwatch() : wall_(Clock::now()), cpu_(ProcessCpuSeconds()) {}

double TStopwatch::WallSeconds() const {
    return Ms(wall_, Clock::now()) / 1000;
}

double TStopwatch::CpuSeconds() const {
    return ProcessCpuSeconds() - cpu_;
}

TSummary Summarize(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    const double median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    return {median, samples[std::max<std::size_t>(rank, 1) - 1]};
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Verdict(bool met) {
    return met ? "ok" : "MISSED";
}

TTable::TTable(std::vector<std::string> header) {
    rows_.push_back(std::move(header));
}

void TTable::Add(std::vector<std::string> row) {
    rows_.push_back(std::move(row));
}

void TTable::Print() const {
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows_) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - row[i].size(), ' ');
            line += i == 0 ? row[i] + pad : "  " + pad + row[i];
        }
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

} // namespace kovrin::bench
