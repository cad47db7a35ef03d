// kovrin-robot --sync-once against the Firebird network server that fails in
// the common ways: its one line on standard error names the server and the
// reason, the log in the program directory has it, and no line of the log
// holds the password. The window started with a refused password logs the
// same reason.

#include "config/log.h"
#include "support/firebird.h"
#include "support/program_dir.h"
#include "support/program_run.h"
#include "support/relay.h"
#include "support/silent_host.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

TProgramRun SyncOnce(const TempProgramDir& dir, const QStringList& extra = {}) {
    return RunToEnd(QStringList{"--sync-once", "--dir", QString::fromStdString(dir.Path())} +
                    extra);
}

// Every line of every file of the log.
std::vector<std::string> LogLines(const TempProgramDir& dir) {
    std::vector<std::string> lines;
    for (const char* suffix : {"", ".1", ".2"}) {
        const std::string name = std::string(LogFileName) + suffix;
        if (!dir.Exists(name))
            continue;
        std::istringstream in(dir.Read(name));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

TEST(ServerReason, SyncOnceNamesItOnStandardErrorAndInTheLog) {
    FirebirdServer server;
    server.Start();
    Relay silent(server.Port());
    silent.Hang();
    const std::string path = ServerDatabasePath();
    const std::string dataDir = path.substr(0, path.rfind('/') + 1);
    const std::string old = ServerDatabasePath(14999);
    const int closed = ClosedPort();
    const std::string closedHost = "127.0.0.1/" + std::to_string(closed);
    const std::string wrong = SysdbaPassword() + "-yanlis";

    const struct {
        const char* name;
        std::string serverIp;
        std::string dataDir;
        std::string password;
        std::string reason;
    } cases[] = {
        {"wrong password", server.Host(), dataDir, wrong, "wrong user name or password"},
        {"closed port", closedHost, dataDir, SysdbaPassword(),
         "the server does not answer (127.0.0.1:" + std::to_string(closed) + ")"},
        {"silent host", silent.Host(), dataDir, SysdbaPassword(),
         "the server does not answer (127.0.0.1:" + std::to_string(silent.Port()) + ")"},
        {"missing database", server.Host(), dataDir + "yok/", SysdbaPassword(),
         "the database file " + dataDir + "yok/DATA.FDB does not exist"},
        {"old version", server.Host(), old.substr(0, old.rfind('/') + 1), SysdbaPassword(),
         "the database version 14999 is older than 15000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir dir;
        dir.Write("config.ini", "[config]\nprgyol=" + dir.Path() +
                                    "host/\n[server]\nuser=" + kSysdbaUser +
                                    "\npassword=" + c.password + "\nconnect_wait_ms=1000\n");
        dir.Write("host/Config.ini", "[CONFIG]\nDataDir=" + c.dataDir +
                                         "\nServerTip=2\nServerIp=" + c.serverIp + "\n");
        const std::string line = "kovrin-robot: the server " + c.serverIp + ":" + c.dataDir +
                                 "DATA.FDB cannot be used: " + c.reason + "\n";
        const TProgramRun run = SyncOnce(dir, {"--verbose"});
        EXPECT_EQ(run.ExitCode, 2);
        // --verbose mirrors the log there too: the line comes more than once.
        EXPECT_NE(run.Err.find(line), std::string::npos) << run.Err;

        const std::vector<std::string> lines = LogLines(dir);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.reason) != std::string::npos;
        })) << dir.Read(LogFileName);
        for (const std::string& l : lines)
            EXPECT_EQ(l.find(c.password), std::string::npos) << l;
        // Without --verbose standard error holds the one line alone.
        EXPECT_EQ(SyncOnce(dir).Err, line);
    }
}

TEST(ServerReason, TheWindowWritesARefusedPasswordIntoTheLog) {
    FirebirdServer server;
    server.Start();
    const std::string path = ServerDatabasePath();
    const std::string dataDir = path.substr(0, path.rfind('/') + 1);
    const std::string wrong = SysdbaPassword() + "-yanlis";
    const std::string reason = "wrong user name or password";
    TempProgramDir dir;
    dir.Write("config.ini", "[config]\nprgyol=" + dir.Path() + "host/\n[server]\nuser=" +
                                kSysdbaUser + "\npassword=" + wrong + "\n");
    dir.Write("host/Config.ini",
              "[CONFIG]\nDataDir=" + dataDir + "\nServerTip=2\nServerIp=" + server.Host() + "\n");

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(KOVRIN_ROBOT_EXE),
                 {QStringLiteral("--dir"), QString::fromStdString(dir.Path())});
    ASSERT_TRUE(window.waitForStarted());

    // The window waits on its message box; the log has the reason by then.
    const auto logged = [&] {
        const std::vector<std::string> lines = LogLines(dir);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(reason) != std::string::npos;
        });
    };
    QElapsedTimer clock;
    clock.start();
    while (!logged() && clock.elapsed() < 30000 && window.state() == QProcess::Running)
        QThread::msleep(50);
    EndBySignal(window, SIGTERM);
    EXPECT_TRUE(logged()) << (dir.Exists(LogFileName) ? dir.Read(LogFileName) : "no log")
                          << window.readAllStandardError().toStdString();
    for (const std::string& l : LogLines(dir))
        EXPECT_EQ(l.find(wrong), std::string::npos) << l;
}

} // namespace
