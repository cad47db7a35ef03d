#include "cli/init_store.h"

#include "data/store_init.h"

#include <cstdio>

namespace kovrin {

int RunInitStore(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kovrin-robot --init-store PATH\n");
        return 2;
    }
    try {
        CreateLocalStore(args.front());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovrin-robot: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace kovrin
