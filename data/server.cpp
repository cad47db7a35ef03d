#include "data/server.h"

#include "config/infobox.h"

namespace kovrin {
namespace {

TSqlConnection* ServerDB = nullptr;
TSqlQuery* ServerQGEN = nullptr;

} // namespace

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir) {
    std::string prefix = ServerIp + ":";
    if (ServerTip != "2")
        prefix.clear();
    return prefix + DataDir + "DATA.FDB";
}

void SetServerComponents(TSqlConnection* db, TSqlQuery* qgen) {
    ServerDB = db;
    ServerQGEN = qgen;
}

// No database driver is wired in yet: every attempt fails the way an
// unreachable server does.
bool ConnectServer(const std::string&, const std::string&, const std::string&) {
    InfoBox(ConnectFailedMessage);
    return false;
}

bool CheckDBVersion() {
    return false;
}

} // namespace kovrin
