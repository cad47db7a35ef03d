#pragma once
// The host program's server database: its name, the connection and the version check.

#include <string>

namespace kovrin {

struct TCredentials;
struct TRobotComponents;

inline constexpr int MinDBVersion = 15000;
inline constexpr const char* ConnectFailedMessage = "Database Bağlantısı Sağlanamadı";

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir);

// Opens the components' DB with Account and checks the version through QGEN.
bool ConnectServer(TRobotComponents& c, const TCredentials& Account, const std::string& ServerIp,
                   const std::string& ServerTip, const std::string& DataDir);
bool CheckDBVersion(TRobotComponents& c);

} // namespace kovrin
