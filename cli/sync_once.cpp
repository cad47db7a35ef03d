#include "cli/sync_once.h"

#include "config/settings.h"
#include "data/components.h"
#include "data/server.h"
#include "data/sync.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace kovrin {

int RunSyncOnce(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TRobotComponents c;
    TSettings settings;
    settings.Home = ExecutableDir();
    const auto connect = [&c](const TSettings& s) {
        return ConnectServer(c, DatabaseCredentials(s.AppDir), s.ServerIp, s.ServerTip, s.DataDir);
    };
    if (!LoadSettings(settings, connect)) {
        std::fprintf(stderr, "kovrin-robot: the settings or the server connection failed\n");
        return 2;
    }
    const std::string store = settings.AppDir + LocalStoreFileName;
    if (!QFile::exists(QString::fromStdString(store))) {
        std::fprintf(stderr, "kovrin-robot: no local store at %s\n", store.c_str());
        return 2;
    }
    c.OpenLocalStore(store);

    TSync sync(c);
    sync.SetConGlyph = [](int) {};
    try {
        sync.Timer1Timer();
    } catch (const TDatabaseError& e) {
        std::fprintf(stderr, "kovrin-robot: synchronisation failed: %s\n", e.what());
        if (e.ConnectionLost())
            return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovrin-robot: synchronisation failed: %s\n", e.what());
    }
    const int waiting = sync.WaitingRows();
    if (waiting < 0) {
        std::fprintf(stderr, "kovrin-robot: the local store cannot be read\n");
        return 2;
    }
    if (waiting > 0)
        std::fprintf(stderr, "kovrin-robot: %d rows wait for the next pass\n", waiting);
    return waiting == 0 ? 0 : 1;
}

} // namespace kovrin
