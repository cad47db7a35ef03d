#include "cli/init_store.h"
#include "cli/parse_tool.h"
#include "cli/refresh_catalogue.h"
#include "cli/sync_once.h"
#include "ui/application.h"
#include "ui/gui.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        const std::string& command = args.front();
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "--version") {
            std::printf("%s\n", KOVRIN_VERSION);
            return 0;
        }
        if (command == "--parse")
            return kovrin::RunParseTool(rest);
        if (command == "--init-store")
            return kovrin::RunInitStore(rest);
        if (command == "--sync-once")
            return kovrin::RunSyncOnce(argc, argv);
        if (command == "--refresh-catalogue")
            return kovrin::RunRefreshCatalogue(argc, argv);
    }
    kovrin::TApplication app(argc, argv);
    return kovrin::RunMainWindow();
}
