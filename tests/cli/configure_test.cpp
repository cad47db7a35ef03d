// --configure run as the admin runs it: the real program, config.ini in a
// program directory, the password on standard input.

#include "cli/configure.h"
#include "config/ini_file.h"
#include "config/log.h"
#include "support/program_dir.h"
#include "support/program_run.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

TProgramRun Configure(const TempProgramDir& dir, QStringList args, const std::string& input = "") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KOVRIN_DIR"));
    args.prepend(QStringLiteral("--configure"));
    args << QStringLiteral("--dir") << QString::fromStdString(dir.Path());
    return RunToEnd(args, env, input);
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

constexpr const char* Before = "; handheld 3\r\n[config]\r\nprgyol=/srv/zepa/\r\nbayrac=@\r\n"
                               "\r\n[ekran]\r\nparlaklik=3\r\n";

// Good settings are written into their places, every other line kept as it was.
TEST(Configure, WritesTheKeysKeepingEveryOtherLine) {
    TempProgramDir dir;
    dir.Write("config.ini", Before);
    ASSERT_EQ(chmod((dir.Path() + "config.ini").c_str(), 0644), 0);
    const TProgramRun run =
        Configure(dir, {"server.user=SAYIM", "server.lookup_wait_ms=1500", "config.bayrac=#",
                        "config.prgyol=/opt/zepa", "server.wire_crypt=required",
                        "catalogue.max_age_hours=0"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(dir.Read("config.ini"),
              "; handheld 3\r\n[config]\r\nprgyol=/opt/zepa/\r\nbayrac=#\r\n\r\n[ekran]\r\n"
              "parlaklik=3\r\n\r\n[server]\r\nuser=SAYIM\r\nlookup_wait_ms=1500\r\n"
              "wire_crypt=required\r\n\r\n[catalogue]\r\nmax_age_hours=0\r\n");
    // No password in it: the mode stays.
    EXPECT_EQ(ModeOf(dir.Path() + "config.ini"), 0644u);
    EXPECT_NE(dir.Read(kovrin::LogFileName)
                  .find("--configure: " + dir.Path() + "config.ini: server.user=SAYIM"),
              std::string::npos);
}

// A bad key or value ends with exit code 2 and its reason, and nothing is
// written, not even the good settings given beside it.
TEST(Configure, RefusesABadKeyOrValueAndWritesNothing) {
    const struct {
        QStringList args;
        std::string input;
        std::string reason;
    } cases[] = {
        {{"server.lookup_wait_ms=150"}, "", "server.lookup_wait_ms=150 is out of range 200..10000"},
        {{"server.lookup_wait_ms=1,5"}, "", "server.lookup_wait_ms=1,5 is not a whole number"},
        {{"server.call_limit_ms=99999999999"},
         "",
         "server.call_limit_ms=99999999999 is out of range 2000..600000"},
        {{"server.reattach_ms="}, "", "server.reattach_ms= is not a whole number"},
        {{"config.bayrac=ş"}, "", "config.bayrac=ş is not one printable ASCII character"},
        {{"config.bayrac="}, "", "config.bayrac= is not one printable ASCII character"},
        {{"config.prgyol="}, "", "config.prgyol= is empty"},
        {{"server.user= "}, "", "server.user=  is empty"},
        {{"server.wire_crypt=off"}, "", "server.wire_crypt=off is neither enabled nor required"},
        {{"server.usr=SAYIM"}, "", "unknown key server.usr"},
        {{"user=SAYIM"}, "", "user=SAYIM: not SECTION.KEY=VALUE"},
        {{"server.user"}, "", "server.user: not SECTION.KEY=VALUE"},
        {{"server.user=a\nb"}, "", "server.user: a value is one line"},
        {{"server.user=SAYIM", "server.password=gizli"},
         "",
         "server.password is never taken from the command line, which other users can see; "
         "give it on standard input with --password-stdin"},
        {{"server.lookup_wait_ms=5000", "server.call_limit_ms=3000"},
         "",
         "server.call_limit_ms=3000 is less than server.lookup_wait_ms=5000"},
        {{"server.lookup_wait_ms=8000"},
         "",
         "server.call_limit_ms=4000 is less than server.lookup_wait_ms=8000"},
        {{"server.user=SAYIM", "--password-stdin"},
         "\n",
         "--password-stdin found no password on standard input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TempProgramDir dir;
        const std::string before = std::string(Before) + "[server]\r\ncall_limit_ms=4000\r\n";
        dir.Write("config.ini", before);
        const TProgramRun run = Configure(dir, c.args, c.input);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Err, "kovrin-robot: --configure: " + c.reason + "; nothing was written\n");
        EXPECT_EQ(dir.Read("config.ini"), before);
        EXPECT_EQ(dir.Read(kovrin::LogFileName).find("gizli"), std::string::npos);
    }
}

// The password comes from standard input alone; the file holding it ends
// its owner's alone, and the password is in no line of the log.
TEST(Configure, TakesThePasswordFromStandardInputAndLeavesTheFileToItsOwner) {
    const struct {
        const char* name;
        bool exists;
        std::string input;
    } cases[] = {
        {"a new config.ini", false, "g;1,2 =x\n"},
        {"config.ini open to others", true, "g;1,2 =x\r\n"},
        {"no line end", true, "g;1,2 =x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir dir;
        const std::string file = dir.Path() + "config.ini";
        if (c.exists) {
            dir.Write("config.ini", Before);
            ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        }
        const TProgramRun run = Configure(dir, {"server.user=SAYIM", "--password-stdin"}, c.input);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(ModeOf(file), 0600u);
        const std::string text = dir.Read("config.ini");
        EXPECT_NE(text.find("user=SAYIM"), std::string::npos) << text;
        EXPECT_EQ(kovrin::TIniFile(file).ReadString("server", "password", ""), "g;1,2 =x") << text;
        const std::string log = dir.Read(kovrin::LogFileName);
        EXPECT_NE(log.find("server.password set"), std::string::npos) << log;
        EXPECT_EQ(log.find("g;1,2"), std::string::npos) << log;
        EXPECT_EQ(run.Err.find("g;1,2"), std::string::npos) << run.Err;
    }

    // A later change of another key keeps a file with a password to its owner.
    TempProgramDir dir;
    const std::string file = dir.Path() + "config.ini";
    dir.Write("config.ini", "[server]\npassword=gizli\n");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(Configure(dir, {"server.user=SAYIM"}).ExitCode, 0);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(dir.Read("config.ini"), "[server]\npassword=gizli\nuser=SAYIM\n");
}

} // namespace
