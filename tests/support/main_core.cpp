#include <QCoreApplication>
#include <gtest/gtest.h>

// Read by LeakSanitizer in the sanitizer build: the Firebird client keeps what
// it sets up once per process, big numbers (libtommath) and character set
// converters (iconv), until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:mp_init\nleak:iconv_open\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
