#include "cli/command_line.h"
#include "cli/configure.h"
#include "cli/init_store.h"
#include "cli/parse_tool.h"
#include "cli/program_dir.h"
#include "cli/refresh_catalogue.h"
#include "cli/sync_once.h"
#include "cli/usage.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"
#include "ui/application.h"
#include "ui/gui.h"
#include "ui/termination_signals.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

kovrin::TLogOptions LogOptions(const std::string& home, bool verbose) {
    const bool journal = kovrin::JournalAvailable();
    // Under a service manager standard error already goes to the journal.
    const char* journalStream = std::getenv("JOURNAL_STREAM");
    const bool stderrIsJournal = journal && journalStream && *journalStream;
    return {
        .Dir = home, .Verbose = verbose, .Stderr = verbose && !stderrIsJournal, .Journal = journal};
}

// Runs What with its start and its end in the log.
int Logged(const std::string& home, const char* what, const std::function<int()>& run) {
    using kovrin::LogApp;
    qCInfo(LogApp).noquote() << "kovrin-robot" << KOVRIN_VERSION << what << "starts in"
                             << QString::fromStdString(home);
    const int exitCode = run();
    qCInfo(LogApp).noquote() << "kovrin-robot" << what << "ends with exit code" << exitCode;
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kovrin;
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        // The one line, not the whole usage, which would bury it.
        std::fprintf(stderr, "kovrin-robot: %s\nkovrin-robot: try 'kovrin-robot --help'\n",
                     line.Error.c_str());
        return 2;
    }
    switch (line.Tool) {
    case TTool::Help:
        std::fputs(Usage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case TTool::Version:
        std::printf("kovrin-robot %s\n", KOVRIN_VERSION);
        return 0;
    case TTool::Parse:
        return RunParseTool(line.Operands);
    case TTool::InitStore:
        return RunInitStore(line.Operands.front());
    case TTool::Window:
    case TTool::SyncOnce:
    case TTool::RefreshCatalogue:
    case TTool::Configure:
        break;
    }

    const TNamedProgramDir named = NamedProgramDir(line.Dir, std::getenv(ProgramDirVariable));
    if (!named.Error.empty()) {
        std::fprintf(stderr, "kovrin-robot: %s\n", named.Error.c_str());
        return 2;
    }
    // The application object sees the program name alone: every argument has
    // been read above, none is Qt's to take.
    int appArgc = 1;
    if (line.Tool == TTool::Window) {
        // Before the first thread: the window takes these signals itself.
        BlockTerminationSignals();
        TApplication app(appArgc, argv);
        const std::string home = named.Path.empty() ? ExecutableDir() : named.Path;
        const TLog log(LogOptions(home, line.Verbose));
        return Logged(home, "window", [&home] { return RunMainWindow(home); });
    }
    QCoreApplication app(appArgc, argv);
    const std::string home = named.Path.empty() ? ExecutableDir() : named.Path;
    const TLog log(LogOptions(home, line.Verbose));
    if (line.Tool == TTool::Configure)
        return Logged(home, "--configure", [&home, &line] {
            return RunConfigure(home, line.Operands, line.PasswordStdin, std::cin);
        });
    if (line.Tool == TTool::SyncOnce)
        return Logged(home, "--sync-once", [&home] { return RunSyncOnce(home); });
    return Logged(home, "--refresh-catalogue", [&home] { return RunRefreshCatalogue(home); });
}
