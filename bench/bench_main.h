#pragma once
// The command line the benchmarks share: a few optional numbers, each with its
// default and the values it accepts.

#include <functional>
#include <initializer_list>
#include <vector>

namespace kovrin::bench {

struct TNumberArg {
    int Default;
    int Least = 1;
    int MultipleOf = 1;
};

// Reads the numbers Args describe from the command line (those left out take
// their default) and runs Run with them. A number it does not accept prints
// "usage: PROGRAM Usage" and gives 2; an exception out of Run is one line on
// standard error and gives 1.
int RunBenchmark(int argc, char** argv, const char* usage, std::initializer_list<TNumberArg> args,
                 const std::function<int(const std::vector<int>&)>& run);

} // namespace kovrin::bench
