#include "cli/sync_once.h"

#include "cli/connect_session.h"
#include "cli/counted.h"
#include "common/text.h"
#include "config/log.h"
#include "config/log_categories.h"
#include "config/settings.h"
#include "server/sync_pass.h"
#include "store/local_store.h"
#include "store/robot_store.h"

#include <QFile>
#include <thread>

namespace kovrin {

int RunSyncOnce(const std::string& home) {
    TSettings settings;
    settings.Home = home;
    TCallWatch watch;
    TServerSession session(watch, std::chrono::milliseconds(settings.CallLimitMs));
    if (!LoadSettingsAndConnect(settings, session))
        return 2;
    const std::string path = settings.AppDir + LocalStoreFileName;
    if (!QFile::exists(QString::fromStdString(path))) {
        Tell(LogSync, "no local store at " + path);
        return 2;
    }
    TSqliteFile store("sync-once");
    try {
        store.Open(path);
    } catch (const std::exception& e) {
        Tell(LogSync, std::string("the local store cannot be opened: ") + e.what());
        return 2;
    }

    TSyncPass pass(session, store);
    while (pass.Step())
        std::this_thread::sleep_until(pass.NotBefore());
    const TSyncReport& report = pass.Report();
    for (const auto& [key, error] : report.Failed)
        Tell(LogSync, "the server refused the row of product " + std::to_string(key.SKOD) +
                          ", shelf " + key.RAF + ": " + OneLine(error));
    if (report.ServerLost) {
        Tell(LogSync, "the server connection was lost" +
                          (report.Reason.empty() ? std::string() : ": " + OneLine(report.Reason)));
        return 2;
    }
    if (!report.LocalError.empty()) {
        Tell(LogSync, "the local store failed: " + report.LocalError);
        return 2;
    }
    int waiting = 0;
    try {
        waiting = CountUnsent(store);
    } catch (const std::exception& e) {
        Tell(LogSync, std::string("the local store cannot be read: ") + e.what());
        return 2;
    }
    if (waiting > 0)
        Tell(LogSync, "" + Counted(waiting, "row waits", "rows wait") + " for the next pass");
    return waiting == 0 ? 0 : 1;
}

} // namespace kovrin
