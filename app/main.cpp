#include "cli/command_line.h"
#include "cli/init_store.h"
#include "cli/parse_tool.h"
#include "cli/program_dir.h"
#include "cli/refresh_catalogue.h"
#include "cli/sync_once.h"
#include "cli/usage.h"
#include "config/settings.h"
#include "ui/application.h"
#include "ui/gui.h"
#include "ui/termination_signals.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace kovrin;
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.Error.empty()) {
        std::fprintf(stderr, "kovrin-robot: %s\n\n%s", line.Error.c_str(), Usage().c_str());
        return 2;
    }
    switch (line.Tool) {
    case TTool::Help:
        std::fputs(Usage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case TTool::Version:
        std::printf("%s\n", KOVRIN_VERSION);
        return 0;
    case TTool::Parse:
        return RunParseTool(line.Operands);
    case TTool::InitStore:
        return RunInitStore(line.Operands.front());
    case TTool::Window:
    case TTool::SyncOnce:
    case TTool::RefreshCatalogue:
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
        return RunMainWindow(named.Path.empty() ? ExecutableDir() : named.Path);
    }
    QCoreApplication app(appArgc, argv);
    const std::string home = named.Path.empty() ? ExecutableDir() : named.Path;
    return line.Tool == TTool::SyncOnce ? RunSyncOnce(home) : RunRefreshCatalogue(home);
}
