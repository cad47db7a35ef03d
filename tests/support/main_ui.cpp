#include "app/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // ctest lists the tests by running this program without the test's
    // environment; windows need no screen either way.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kovrin::TApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
