#include "program_window.h"

#include "support/keys.h"

namespace kovrin::bench {

TProgramWindow::TProgramWindow(int serialMemoryDays) {
    program.Dir.Write("config.ini", "[config]\nprgyol=" + program.HostDir() +
                                        "\nbayrac=@\n[catalogue]\nmax_age_hours=0\n"
                                        "[scan]\nserial_memory_days=" +
                                        std::to_string(serialMemoryDays) + "\n");
    window = program.Start();
    // A synchronisation tick in the middle would be timed as a scan.
    window->Timer1.stop();
}

double TProgramWindow::Scan(const std::string& code) {
    const auto start = Clock::now();
    test::TypeScan(window.get(), code);
    return Ms(start, Clock::now());
}

} // namespace kovrin::bench
