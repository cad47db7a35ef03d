#include "bench_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace kovrin::bench {

int RunBenchmark(int argc, char** argv, const char* usage, std::initializer_list<TNumberArg> args,
                 const std::function<int(const std::vector<int>&)>& run) {
    std::vector<int> numbers;
    int position = 1;
    for (const TNumberArg& arg : args) {
        const int value = position < argc ? std::atoi(argv[position]) : arg.Default;
        if (value < arg.Least || value % arg.MultipleOf != 0) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            return 2;
        }
        numbers.push_back(value);
        ++position;
    }
    try {
        return run(numbers);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", std::filesystem::path(argv[0]).filename().c_str(),
                     e.what());
        return 1;
    }
}

} // namespace kovrin::bench
