#pragma once
// The main window on a demo program directory of its own, with the catalogue
// and the synchronisation off, whose scans are timed one by one.

#include "bench_stats.h"
#include "support/window_fixture.h"

#include <memory>
#include <string>

namespace kovrin::bench {

struct TProgramWindow {
    // SerialMemoryDays: the box memory's days (0 turns the check off).
    explicit TProgramWindow(int serialMemoryDays = 7);
    // The key events of Code and Enter to the window, until it is handled: ms.
    double Scan(const std::string& code);

    test::TestProgram program;
    std::unique_ptr<TFrmMain> window;
};

} // namespace kovrin::bench
