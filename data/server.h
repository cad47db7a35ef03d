#pragma once
// The host program's server database: its name, the connection and the version check.

#include <string>

namespace kovrin {

class TSqlConnection;
class TSqlQuery;

inline constexpr int MinDBVersion = 15000;
inline constexpr const char* ConnectFailedMessage = "Database Bağlantısı Sağlanamadı";

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir);

// The connection DB and the general query QGEN that ConnectServer and
// CheckDBVersion work on, registered by the owner of those components.
void SetServerComponents(TSqlConnection* db, TSqlQuery* qgen);

bool ConnectServer(const std::string& ServerIp, const std::string& ServerTip,
                   const std::string& DataDir);
bool CheckDBVersion();

} // namespace kovrin
