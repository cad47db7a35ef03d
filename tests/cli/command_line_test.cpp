// The command line read into a tool, its operands and the program directory,
// and the program directory chosen from --dir and KOVRIN_DIR.

#include "cli/command_line.h"
#include "cli/counted.h"
#include "cli/program_dir.h"
#include "common/text.h"
#include "support/program_dir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kovrin;

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ToolsOperandsAndDirInAnyOrder) {
    const struct {
        Args args;
        TTool tool;
        std::optional<std::string> dir;
        Args operands;
    } cases[] = {
        {{}, TTool::Window, std::nullopt, {}},
        {{"--dir", "/d"}, TTool::Window, "/d", {}},
        {{"--help"}, TTool::Help, std::nullopt, {}},
        {{"-h"}, TTool::Help, std::nullopt, {}},
        {{"--version"}, TTool::Version, std::nullopt, {}},
        {{"-V", "--dir", "/d"}, TTool::Version, "/d", {}},
        {{"--dir=/d", "--sync-once"}, TTool::SyncOnce, "/d", {}},
        {{"--sync-once", "--dir", "/d"}, TTool::SyncOnce, "/d", {}},
        {{"--refresh-catalogue"}, TTool::RefreshCatalogue, std::nullopt, {}},
        {{"--init-store", "s.db", "--dir", "/d"}, TTool::InitStore, "/d", {"s.db"}},
        {{"--parse"}, TTool::Parse, std::nullopt, {}},
        // After --parse every argument is a code, whatever it looks like.
        {{"--dir", "/d", "--parse", "--dir", "x", "-", ""},
         TTool::Parse,
         "/d",
         {"--dir", "x", "-", ""}},
        {{"--parse", "x", "--help"}, TTool::Parse, std::nullopt, {"x", "--help"}},
        // The settings run up to the next option.
        {{"--configure", "server.user=S", "a=b", "--dir", "/d"},
         TTool::Configure,
         "/d",
         {"server.user=S", "a=b"}},
        {{"--dir", "/d", "--configure", "--password-stdin"}, TTool::Configure, "/d", {}},
        {{"--password-stdin", "--configure", "x=1"}, TTool::Configure, std::nullopt, {"x=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.Error, "");
        EXPECT_EQ(line.Tool, c.tool);
        EXPECT_EQ(line.Dir, c.dir);
        EXPECT_EQ(line.Operands, c.operands);
    }
}

TEST(CommandLine, RefusesWhatItCannotRead) {
    const struct {
        Args args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-v"}, "unknown option -v"},
        {{"-H"}, "unknown option -H"},
        {{"-hV"}, "unknown option -hV"},
        {{"--sync-once", "--Dir", "/d"}, "unknown option --Dir"},
        {{"window"}, "unexpected argument window"},
        {{"--sync-once", "extra"}, "unexpected argument extra"},
        {{"--init-store", "a", "b"}, "unexpected argument b"},
        {{"--dir"}, "--dir needs a directory"},
        {{"--dir="}, "--dir needs a directory"},
        {{"--dir", ""}, "--dir needs a directory"},
        {{"--dir", "a", "--dir=b"}, "--dir is given twice"},
        {{"--init-store"}, "--init-store needs the path of the store to create"},
        {{"--init-store", "--dir", "/d"}, "--init-store needs the path of the store to create"},
        {{"--sync-once", "--refresh-catalogue"},
         "--sync-once and --refresh-catalogue cannot be run together"},
        {{"--version", "--help"}, "--version and --help cannot be run together"},
        {{"-V", "-h"}, "-V and -h cannot be run together"},
        {{"--configure"}, "--configure needs KEY=VALUE settings or --password-stdin"},
        {{"--configure", "--dir", "/d"},
         "--configure needs KEY=VALUE settings or --password-stdin"},
        {{"--sync-once", "--password-stdin"}, "--password-stdin goes with --configure"},
        {{"--password-stdin"}, "--password-stdin goes with --configure"},
        {{"--configure", "a=1", "--sync-once"},
         "--configure and --sync-once cannot be run together"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(ParseCommandLine(c.args).Error, c.error);
    }
}

TEST(Counted, OneIsSingular) {
    const struct {
        long long n;
        const char* text;
    } cases[] = {{0, "0 rows wait"}, {1, "1 row waits"}, {2, "2 rows wait"}, {11, "11 rows wait"}};
    for (const auto& c : cases)
        EXPECT_EQ(Counted(c.n, "row waits", "rows wait"), c.text);
}

// A server's text of several lines becomes one line of standard error.
TEST(OneLine, JoinsLinesWithOneBlank) {
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"exception 1\nE_ROBOT\r\nAt block line: 13, col: 3",
         "exception 1 E_ROBOT At block line: 13, col: 3"},
        {"\nleading and trailing\n\n", "leading and trailing"},
        {"ş\r\rğ", "ş ğ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}

TEST(ProgramDir, DirOptionThenEnvironmentAndOnlyExistingDirectories) {
    TempProgramDir a;
    TempProgramDir b;
    a.Write("sub/file.txt", "x");
    const std::string missing = a.Path() + "yok";
    const std::string file = a.Path() + "sub/file.txt";
    const struct {
        const char* name;
        std::optional<std::string> option;
        const char* environment;
        std::string path;
        std::string error;
    } cases[] = {
        {"neither: the executable's own", std::nullopt, nullptr, "", ""},
        {"an empty variable is unset", std::nullopt, "", "", ""},
        {"--dir", a.Path(), nullptr, a.Path(), ""},
        {"--dir without the final delimiter", a.Path() + "sub", nullptr, a.Path() + "sub/", ""},
        {"--dir is made absolute and clean", a.Path() + "sub/../sub/.", nullptr, a.Path() + "sub/",
         ""},
        {"KOVRIN_DIR", std::nullopt, b.Path().c_str(), b.Path(), ""},
        {"--dir before KOVRIN_DIR", a.Path(), b.Path().c_str(), a.Path(), ""},
        {"--dir before a wrong KOVRIN_DIR", a.Path(), missing.c_str(), a.Path(), ""},
        {"--dir missing", missing, b.Path().c_str(), "",
         "--dir " + missing + ": no such directory"},
        {"--dir a file", file, nullptr, "", "--dir " + file + ": not a directory"},
        {"KOVRIN_DIR missing", std::nullopt, missing.c_str(), "",
         "KOVRIN_DIR " + missing + ": no such directory"},
        {"KOVRIN_DIR a file", std::nullopt, file.c_str(), "",
         "KOVRIN_DIR " + file + ": not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TNamedProgramDir named = NamedProgramDir(c.option, c.environment);
        EXPECT_EQ(named.Path, c.path);
        EXPECT_EQ(named.Error, c.error);
    }
}

TEST(ProgramDir, ARelativeDirIsTakenFromTheWorkingDirectory) {
    TempProgramDir a;
    a.Write("sub/file.txt", "x");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(a.Path())));
    const TNamedProgramDir named = NamedProgramDir(std::string("sub"), nullptr);
    QDir::setCurrent(before);
    // The temporary directory may lie behind a symbolic link; the working
    // directory is reported without it.
    EXPECT_EQ(named.Path,
              QDir(QString::fromStdString(a.Path())).canonicalPath().toStdString() + "/sub/");
    EXPECT_EQ(named.Error, "");
}

} // namespace
