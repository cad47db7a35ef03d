// A power cut, not a kill: the real window (the scan driver, a process of its
// own) keeps on the disk only what SQLite synced (support/power_cut_vfs.h).
// A count and the box it remembers are one commit, so no cut can leave one
// without the other: a box is never counted twice, nor refused when its count
// was lost. Every sync of an action is tried as the moment of the cut; the
// restart shows the state before the action or after it, nothing else.

#include "support/kill_trial.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr PowerCut Cut{.On = true};

// A program directory whose config.ini turns the catalogue off: the restarts
// would otherwise refresh it.
void NoCatalogue(TestProgram& program) {
    program.Dir.Write("config.ini",
                      program.Dir.Read("config.ini") + "[catalogue]\nmax_age_hours=0\n");
}

// The state of shelf A-01 holding Miktar boxes of SKOD 1.
std::string BoxesOnA01(int miktar) {
    return "A-01|1,A-01," + std::to_string(miktar) + "," + ParasetamolBarcode + ",;";
}

TEST(PowerCut, TwentyBoxesACutAndTheSameTwentyAgainCountTwenty) {
    TestProgram program;
    NoCatalogue(program);
    {
        ScanDriver driver(program.Dir.Path(), Cut);
        ASSERT_TRUE(driver.Do("scan @A-01"));
        for (int i = 1; i <= 20; ++i)
            ASSERT_TRUE(driver.Do("scan " + BoxCode("P" + std::to_string(i))));
        EXPECT_EQ(driver.State(), BoxesOnA01(20));
        driver.Kill();
    }
    ScanDriver driver(program.Dir.Path(), Cut);
    EXPECT_EQ(driver.State(), BoxesOnA01(20));
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(driver.Do("scan " + BoxCode("P" + std::to_string(i))));
    EXPECT_EQ(driver.State(), BoxesOnA01(20));
    ASSERT_TRUE(driver.Do("close"));
    EXPECT_EQ(LocalRows(program.StorePath()),
              std::vector{Row(1, ParasetamolBarcode, 20, "A-01", 0)});
}

TEST(PowerCut, AShelfReopenedBeforeACutRefusesNoneOfItsOldBoxes) {
    TestProgram program;
    NoCatalogue(program);
    const std::vector<std::string> boxes = {BoxCode("R1"), BoxCode("R2"), BoxCode("R3")};
    {
        ScanDriver driver(program.Dir.Path(), Cut);
        ASSERT_TRUE(driver.Do("scan @A-01"));
        for (const std::string& box : boxes)
            ASSERT_TRUE(driver.Do("scan " + box));
        ASSERT_TRUE(driver.Do("scan @B-01"));
        // Opened again for a recount: its boxes count again.
        ASSERT_TRUE(driver.Do("scan @A-01"));
        driver.Kill();
    }
    ScanDriver driver(program.Dir.Path(), Cut);
    EXPECT_EQ(driver.State(), "A-01|");
    for (const std::string& box : boxes)
        ASSERT_TRUE(driver.Do("scan " + box));
    EXPECT_EQ(driver.State(), BoxesOnA01(3));
    ASSERT_TRUE(driver.Do("close"));
    EXPECT_EQ(LocalRows(program.StorePath()),
              std::vector{Row(1, ParasetamolBarcode, 3, "A-01", 0)});
}

// Each action of the table, cut at each of its syncs in turn.
TEST(PowerCut, AtEverySyncOfAnActionTheRestartShowsTheStateBeforeOrAfterIt) {
    const struct {
        const char* what;
        std::vector<std::string> before; // commands that lead up to the action
        std::string action;
        long syncs;       // the action's syncs: one commit of the book, and one of the store
                          // where rows are written; 0: not counted (the close ends the program)
        std::string box;  // a box scanned again after the restart
        bool countsAfter; // ... which counts when the action was done
    } cases[] = {
        {"a count",
         {"scan @A-01", "scan " + std::string(ParasetamolBarcode)},
         "scan " + std::string(IbuprofenBarcode),
         1,
         "",
         false},
        {"a box",
         {"scan @A-01", "scan " + BoxCode("C1")},
         "scan " + BoxCode("C2"),
         1,
         BoxCode("C2"),
         false},
        {"a plus", {"scan @A-01", "scan " + std::string(ParasetamolBarcode)}, "plus", 1, "", false},
        {"a shelf code that reopens a shelf",
         {"scan @A-01", "scan " + BoxCode("D1"), "scan @B-01", "scan " + BoxCode("D2")},
         "scan @A-01",
         2,
         BoxCode("D1"),
         true},
        {"a shelf write",
         {"scan @A-01", "scan " + std::string(ParasetamolBarcode), "scan " + BoxCode("E1")},
         "scan @B-01",
         3,
         "",
         false},
        {"the close",
         {"scan @A-01", "scan " + std::string(AmoksisilinBarcode)},
         "close",
         0,
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The run without a cut: the states and how many syncs the action takes.
        std::string before, after, storedBefore, storedAfter;
        long from = 0, to = 0;
        {
            TestProgram program;
            NoCatalogue(program);
            ScanDriver driver(program.Dir.Path(), Cut);
            for (const std::string& command : c.before)
                ASSERT_TRUE(driver.Do(command));
            before = driver.State();
            storedBefore = StoreText(program.StorePath());
            from = driver.Syncs();
            ASSERT_TRUE(driver.Do(c.action));
            if (c.action == "close") {
                // The store's commit, the book's, and the checkpoints of their close.
                after = "|";
                to = from + 6;
            } else {
                after = driver.State();
                to = driver.Syncs();
            }
            storedAfter = StoreText(program.StorePath());
        }
        if (c.syncs == 1) {
            EXPECT_EQ(to - from, 1);
        } else if (c.syncs > 1) {
            EXPECT_LE(to - from, c.syncs);
        }
        for (long at = from + 1; at <= to; ++at) {
            SCOPED_TRACE("cut at sync " + std::to_string(at - from));
            TestProgram program;
            NoCatalogue(program);
            {
                ScanDriver driver(program.Dir.Path(), {.On = true, .AtSync = at});
                for (const std::string& command : c.before)
                    ASSERT_TRUE(driver.Do(command));
                driver.Do(c.action);
                // Cut during the action (the close may end by itself first).
                if (c.syncs > 0) {
                    EXPECT_FALSE(driver.Running());
                }
            }
            ScanDriver driver(program.Dir.Path(), Cut);
            const std::string restored = driver.State();
            EXPECT_TRUE(restored == before || restored == after)
                << "restored \"" << restored << "\", before \"" << before << "\", after \"" << after
                << "\"";
            const std::string stored = StoreText(program.StorePath());
            EXPECT_TRUE(stored == storedBefore || stored == storedAfter) << stored;
            if (!c.box.empty()) {
                // The box memory is exactly as durable as the counts: as the
                // restored state has it, the box counts or is refused.
                ASSERT_TRUE(driver.Do("scan " + c.box));
                EXPECT_EQ(driver.State() != restored, (restored == after) == c.countsAfter)
                    << driver.State();
            }
        }
    }
}

} // namespace
