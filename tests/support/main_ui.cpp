#include "app/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Window tests need no display. ctest sets the platform for the runs, but
    // also lists the tests by starting the executable without that setting.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kovrin::TApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
