#include "cli/refresh_catalogue.h"

#include "cli/connect_session.h"
#include "cli/counted.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"
#include "server/catalogue_refresh.h"

#include <cstdio>

namespace kovrin {

int RunRefreshCatalogue(const std::string& home) {
    TSettings settings;
    settings.Home = home;
    TCallWatch watch;
    TServerSession session(watch, std::chrono::milliseconds(settings.CallLimitMs));
    if (!LoadSettingsAndConnect(settings, session))
        return 2;
    const std::string path = settings.AppDir + CatalogueFileName;
    TCatalogueRefresh refresh(session, path);
    // A line now and then, so that a long refresh shows it is alive.
    constexpr auto ProgressEvery = std::chrono::seconds(2);
    auto next = std::chrono::steady_clock::now() + ProgressEvery;
    while (refresh.Step(std::chrono::milliseconds(200))) {
        if (std::chrono::steady_clock::now() >= next) {
            std::fprintf(stderr, "kovrin-robot: catalogue: %s read\n",
                         Counted(refresh.Rows(), "row", "rows").c_str());
            next += ProgressEvery;
        }
    }
    if (!refresh.Succeeded()) {
        Tell(LogStore, "the catalogue was not refreshed: " + refresh.Error());
        return 2;
    }
    const TCatalogueInfo info = ReadCatalogueInfo(path);
    std::fprintf(stderr, "kovrin-robot: catalogue %s: %s, %s\n", path.c_str(),
                 Counted(info.Products, "product", "products").c_str(),
                 Counted(refresh.Rows(), "row", "rows").c_str());
    return 0;
}

} // namespace kovrin
