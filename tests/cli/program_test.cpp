// The real program's command line: --help, refused command lines, and the
// program directory that --dir, KOVRIN_DIR or the executable's place gives
// to the tools and the window.

#include "cli/parse_tool.h"
#include "config/log.h"
#include "config/settings.h"
#include "support/program_run.h"
#include "support/window_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// The program's environment: no display, so that a window it tried to open
// would end it at once, and no KOVRIN_DIR unless a case sets one.
QProcessEnvironment Environment(const std::optional<std::string>& kovrinDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "KOVRIN_DIR"})
        env.remove(QString::fromLatin1(name));
    if (kovrinDir)
        env.insert(QStringLiteral("KOVRIN_DIR"), QString::fromStdString(*kovrinDir));
    return env;
}

TProgramRun RunProgram(const QStringList& args,
                       const std::optional<std::string>& kovrinDir = std::nullopt,
                       const QString& exe = QStringLiteral(KOVRIN_ROBOT_EXE)) {
    return RunToEnd(args, Environment(kovrinDir), {}, exe);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

TEST(Help, DescribesTheToolsTheSettingsAndTheEnvironment) {
    const TProgramRun run = RunProgram({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(run.Out.starts_with("Usage: kovrin-robot [--dir DIR] [--verbose] [TOOL]\n"))
        << run.Out;
    const TProgramRun shortForm = RunProgram({"-h"});
    EXPECT_EQ(shortForm.ExitCode, 0);
    EXPECT_EQ(shortForm.Out, run.Out);
    const TSettings defaults;
    const std::string mentioned[] = {
        "--version",
        "--parse [CODE...]",
        "--init-store PATH",
        "--sync-once",
        "--refresh-catalogue",
        "--configure SECTION.KEY=VALUE",
        "--password-stdin",
        "-h, --help",
        "-V, --version",
        "--dir DIR",
        "[config]",
        "prgyol=",
        "bayrac=@",
        "[server]",
        "user=",
        "password=",
        "chmod 600 config.ini",
        "wire_crypt=enabled",
        "lookup_wait_ms=" + std::to_string(defaults.LookupWaitMs),
        "connect_wait_ms=" + std::to_string(defaults.ConnectWaitMs),
        "call_limit_ms=" + std::to_string(defaults.CallLimitMs),
        "reattach_ms=" + std::to_string(defaults.ReattachMs),
        "[catalogue]",
        "max_age_hours=" + std::to_string(defaults.CatalogueMaxAgeHours),
        "[scan]",
        "serial_memory_days=" + std::to_string(defaults.SerialMemoryDays),
        "keyboard=layout",
        "suffix=enter",
        "source=keyboard",
        "baud=" + std::to_string(defaults.ScanBaud),
        "KOVRIN_DB_USER",
        "KOVRIN_DB_PASSWORD",
        "KOVRIN_DIR",
        ParseToolUsage,
    };
    for (const std::string& text : mentioned)
        EXPECT_NE(run.Out.find(text), std::string::npos) << text;
    // Every number's range, as config.ini's reading holds it.
    for (const TNumberSetting& key : NumberSettings) {
        const std::string range = "(" + std::to_string(key.Least) + ".." + std::to_string(key.Most);
        const std::size_t at = run.Out.find(std::string(key.Key) + "=");
        ASSERT_NE(at, std::string::npos) << key.Key;
        EXPECT_NE(run.Out.find(range, at), std::string::npos) << key.Key << " " << range;
        EXPECT_LT(run.Out.find(range, at), run.Out.find('[', at + 1)) << key.Key;
    }
}

TEST(Version, NamesTheProgramAndItsThreePartVersion) {
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const TProgramRun run = RunProgram({option});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, "kovrin-robot " KOVRIN_VERSION "\n");
        EXPECT_TRUE(QRegularExpression(R"(^kovrin-robot 1\.\d+\.\d+\n$)")
                        .match(QString::fromStdString(run.Out))
                        .hasMatch())
            << run.Out;
    }
}

// A mistake is told in its own line, with where help is, not buried in the usage.
TEST(RefusedCommandLine, SaysWhyAndWhereHelpIsWithoutAWindow) {
    const struct {
        QStringList args;
        std::string reason;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-platform", "offscreen"}, "unknown option -platform"},
        {{"kovrin"}, "unexpected argument kovrin"},
        {{"--dir"}, "--dir needs a directory"},
        {{"--sync-once", "--version"}, "--sync-once and --version cannot be run together"},
        {{"--init-store"}, "--init-store needs the path of the store to create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err,
                  "kovrin-robot: " + c.reason + "\nkovrin-robot: try 'kovrin-robot --help'\n");
    }
}

// --sync-once reads config.ini and the local store of the program directory:
// a ready one (embedded host database, empty store) passes, an empty one names
// the config.ini it looked for.
TEST(ProgramDirectory, ChosenByDirThenKovrinDirThenTheExecutablesPlace) {
    TestProgram ready;
    TempProgramDir empty;
    TempProgramDir copy;
    empty.Write("file.txt", "x");
    const std::string missing = empty.Path() + "yok";
    const std::string file = empty.Path() + "file.txt";
    const QString copiedExe = Q(copy.Path() + "kovrin-robot");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOVRIN_ROBOT_EXE), copiedExe));
    const auto noConfig = [](const std::string& dir) {
        return "kovrin-robot: config.ini is missing at " + dir + "config.ini\n";
    };

    const struct {
        const char* name;
        QStringList args;
        std::optional<std::string> kovrinDir;
        int exitCode;
        std::string err;
        QString exe = QStringLiteral(KOVRIN_ROBOT_EXE);
    } cases[] = {
        {"--dir", {"--sync-once", "--dir", Q(ready.Dir.Path())}, std::nullopt, 0, ""},
        {"KOVRIN_DIR", {"--sync-once"}, ready.Dir.Path(), 0, ""},
        {"--dir before KOVRIN_DIR",
         {"--dir", Q(empty.Path()), "--sync-once"},
         ready.Dir.Path(),
         2,
         noConfig(empty.Path())},
        {"--dir before a missing KOVRIN_DIR",
         {"--sync-once", "--dir", Q(ready.Dir.Path())},
         missing,
         0,
         ""},
        {"neither: beside the executable",
         {"--sync-once"},
         std::nullopt,
         2,
         noConfig(copy.Path()),
         copiedExe},
        {"--dir missing",
         {"--sync-once", "--dir", Q(missing)},
         ready.Dir.Path(),
         2,
         "kovrin-robot: --dir " + missing + ": no such directory\n"},
        {"--dir a file",
         {"--sync-once", "--dir", Q(file)},
         std::nullopt,
         2,
         "kovrin-robot: --dir " + file + ": not a directory\n"},
        {"KOVRIN_DIR missing",
         {"--sync-once"},
         missing,
         2,
         "kovrin-robot: KOVRIN_DIR " + missing + ": no such directory\n"},
        {"--refresh-catalogue, --dir",
         {"--dir", Q(empty.Path()), "--refresh-catalogue"},
         ready.Dir.Path(),
         2,
         noConfig(empty.Path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramRun run = RunProgram(c.args, c.kovrinDir, c.exe);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(run.Out, "");
    }
}

TEST(ProgramDirectory, RefreshCatalogueWritesIntoTheNamedDirectory) {
    TestProgram ready;
    TempProgramDir other;
    for (const bool byVariable : {false, true}) {
        SCOPED_TRACE(byVariable ? "KOVRIN_DIR" : "--dir");
        QFile::remove(Q(ready.Dir.Path() + "katalog.s3db"));
        const TProgramRun run =
            byVariable
                ? RunProgram({"--refresh-catalogue"}, ready.Dir.Path())
                : RunProgram({"--refresh-catalogue", "--dir", Q(ready.Dir.Path())}, other.Path());
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_TRUE(ready.Dir.Exists("katalog.s3db"));
        EXPECT_FALSE(other.Exists("katalog.s3db"));
    }
}

// The window starts on the named directory: with a ready one it finds no
// catalogue there and makes one, which shows where it looked. It is then
// killed: nothing here waits for an operator to close it.
TEST(ProgramDirectory, TheWindowStartsOnTheNamedDirectory) {
    for (const bool byVariable : {false, true}) {
        SCOPED_TRACE(byVariable ? "KOVRIN_DIR" : "--dir");
        TestProgram ready;
        TempProgramDir other;
        QProcess p;
        QProcessEnvironment env = Environment(byVariable ? ready.Dir.Path() : other.Path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KOVRIN_ROBOT_EXE),
                byVariable ? QStringList{} : QStringList{"--dir", Q(ready.Dir.Path())});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!ready.Dir.Exists("katalog.s3db") && !p.waitForFinished(20) &&
               clock.elapsed() < 60000) {
        }
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished();
        EXPECT_TRUE(running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(ready.Dir.Exists("katalog.s3db"));
        EXPECT_FALSE(other.Exists("katalog.s3db"));
    }
}

// A logout or a service manager ends a session with SIGTERM: the window closes
// the normal way and the program ends with 0.
TEST(TerminationSignal, EndsTheWindowTheNormalWay) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TestProgram ready;
        QProcess p;
        QProcessEnvironment env = Environment(std::nullopt);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KOVRIN_ROBOT_EXE), {"--dir", Q(ready.Dir.Path())});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!ready.Dir.Exists("katalog.s3db") && !p.waitForFinished(20) &&
               clock.elapsed() < 60000) {
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(EndBySignal(p, signal));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
}

// The settings dialog of a start opens before the window shows: a signal then
// leaves it, and the start ends as when the operator leaves it, with the line
// that says why. The log tells when the dialog opened and which signal came.
TEST(TerminationSignal, EndsTheStartUpDialog) {
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        TempProgramDir dir;
        QProcess p;
        QProcessEnvironment env = Environment(std::nullopt);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KOVRIN_ROBOT_EXE), {"--dir", Q(dir.Path())});
        ASSERT_TRUE(p.waitForStarted(10000));
        const auto log = [&dir] {
            return dir.Exists(LogFileName) ? dir.Read(LogFileName) : std::string();
        };
        QElapsedTimer clock;
        clock.start();
        while (log().find("the settings dialog opens") == std::string::npos &&
               !p.waitForFinished(20) && clock.elapsed() < 60000) {
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(EndBySignal(p, signal));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        // The program's own lines; Qt may add its own before the log takes over.
        QStringList lines;
        for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n'))
            if (line.startsWith("kovrin-robot: "))
                lines << line;
        EXPECT_EQ(lines, QStringList{Q("kovrin-robot: config.ini is missing at " + dir.Path() +
                                       "config.ini")});
        EXPECT_NE(log().find(std::string("signal ") + name), std::string::npos) << log();
    }
}

} // namespace
