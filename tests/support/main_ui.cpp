#include "ui/application.h"

#include <gtest/gtest.h>

// Read by LeakSanitizer in the sanitizer build: an exception discarded by the
// application object leaves Qt's event delivery without unwinding one guard
// pointer of Qt's own (16 bytes per exception).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

int main(int argc, char** argv) {
    // Window tests need no display. ctest sets the platform for the runs, but
    // also lists the tests by starting the executable without that setting.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kovrin::TApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
