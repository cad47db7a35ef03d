// Each Karekod box once: what the check of the box's serial adds to a Karekod
// scan. Two main windows of the same program on two copies of the demo host
// database, in the same run: one with the check (serial_memory_days 7: each
// scan looks the box up in the book and remembers it in the same commit as
// its count), the bare baseline with the check off (serial_memory_days 0). Both are scanned the
// same boxes, taking turns at going first.
//
//   QT_QPA_PLATFORM=offscreen bench_box_check [COUNT]
//
// COUNT new boxes (default 1000), each with its own serial, then the same
// boxes scanned again (the check finds them: shown, not counted).

#include "bench_main.h"
#include "bench_stats.h"
#include "program_window.h"
#include "support/keys.h"
#include "support/window_fixture.h"
#include "ui/application.h"

#include <cstdio>
#include <stdexcept>

using namespace kovrin;
using namespace kovrin::bench;

namespace {

constexpr int BoxesPerShelf = 100;
constexpr int WarmUpScans = 50;
// A box scanned twice in a row is at least a trigger pull apart (some 300 ms):
// the check must stay far below that.
constexpr double AddedP99GoalMs = 10;

// The demo products' main barcodes (SKOD 1 to 5).
constexpr const char* Barcodes[] = {"8699514012375", "8699532012746", "8699546013111",
                                    "8699717013483", "8699788013856"};

std::string Box(int i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SN%08d", i);
    return std::string("010") + Barcodes[i % 5] + "21" + serial + "\x1d" + "1728033110LOT24A";
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

struct TKind {
    std::vector<double> checked, bare;
};

int Run(int count) {
    TProgramWindow checked(7), bare(0);
    if (checked.window->Settings().SerialMemoryDays != 7 ||
        bare.window->Settings().SerialMemoryDays != 0)
        Fail("the check is not on in one window and off in the other");
    TKind fresh, again;
    int shelf = 0;
    const auto pass = [&](int first, int last, TKind* into, bool repeated) {
        for (int i = first; i < last; ++i) {
            if ((i - first) % BoxesPerShelf == 0) {
                const std::string code = "@RAF" + std::to_string(++shelf);
                checked.Scan(code);
                bare.Scan(code);
            }
            const std::string code = Box(i);
            double c = 0, b = 0;
            if (i % 2 == 0) {
                c = checked.Scan(code);
                b = bare.Scan(code);
            } else {
                b = bare.Scan(code);
                c = checked.Scan(code);
            }
            const bool warned = !checked.window->Screen().LBARKODNote.empty();
            if (warned != repeated || !bare.window->Screen().LBARKODNote.empty() ||
                checked.window->Screen().LSTOKADITag == 0 || bare.window->Screen().LSTOKADITag == 0)
                Fail("box " + code + " was not handled as expected");
            if (into) {
                into->checked.push_back(c);
                into->bare.push_back(b);
            }
        }
    };
    pass(0, WarmUpScans, nullptr, false);
    // New boxes on new shelves, then the same boxes on further shelves.
    pass(WarmUpScans, WarmUpScans + count, &fresh, false);
    pass(WarmUpScans, WarmUpScans + count, &again, true);

    std::printf("box check: a Karekod scan (key events of the code + Enter to the real main\n"
                "  window, product looked up on the embedded demo host database, shown, and\n"
                "  counted) with the check of its serial against the same scan with the check\n"
                "  off, in two windows of this process taking turns; %d timed scans per kind,\n"
                "  a new shelf every %d boxes\n"
                "  new box:   the check finds nothing, counts it and remembers it (one commit)\n"
                "  same box:  scanned again on another shelf: found, shown, not counted\n",
                count, BoxesPerShelf);
    TTable table({"kind", "checked med ms", "checked p99 ms", "bare med ms", "bare p99 ms",
                  "added med ms", "ratio"});
    bool met = true;
    for (const auto& [name, kind] :
         {std::pair<const char*, TKind*>{"new box", &fresh}, {"same box", &again}}) {
        const TSummary c = Summarize(kind->checked), b = Summarize(kind->bare);
        table.Add({name, Fixed(c.Median, 3), Fixed(c.P99, 3), Fixed(b.Median, 3), Fixed(b.P99, 3),
                   Fixed(c.Median - b.Median, 3), Fixed(c.Median / b.Median, 2)});
        met = met && c.P99 - b.P99 <= AddedP99GoalMs;
    }
    table.Print();
    std::printf("goal the check adds at most %.0f ms to a scan's p99: %s\n", AddedP99GoalMs,
                Verdict(met).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    return RunBenchmark(argc, argv, "[COUNT]", {{1000}},
                        [](const std::vector<int>& n) { return Run(n[0]); });
}
