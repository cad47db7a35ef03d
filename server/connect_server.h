#pragma once
// The host program's server database as the settings name it: its name, the
// connection with its version check, and what the operator is told of them.

#include "config/settings.h"
#include "server/server_link.h"

#include <optional>
#include <string>

namespace kovrin {

inline constexpr int MinDBVersion = 15000;
inline constexpr const char* ConnectFailedMessage = "Database Bağlantısı Sağlanamadı";

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir);

// Where the settings say the server is, as whom, and how long an attach may take.
TServerTarget ServerTargetOf(const TSettings& settings);
TServerPolicy ServerPolicyOf(const TSettings& settings);

// Begins attaching to the server that the settings files in Home name,
// quietly and without waiting, so that the first attach (the longest step of
// the start) runs while the window is built. Nothing is told here: the start
// reads the settings again, checks them and tells what fails. Nothing is
// begun while a settings file is missing.
void AttachEarly(TServerLink& server, const std::string& home);

// Connects both lanes of the link, waiting at most the settings'
// ConnectWaitMs, and tells the operator of a failure. True when the server was
// reached and its version accepted; also when it did not answer (in time, or
// at all) while a catalogue is on disk: the program then counts from the
// catalogue, and the job lane goes on attaching.
bool ConnectServer(TServerLink& server, const TSettings& settings, bool catalogueOnDisk);
// What the operator learns of a connection: the connection message with the
// reason when the attach failed, did not answer in time or the version could
// not be read; the version message when it is too old. True when accepted.
bool ConnectionAccepted(const std::optional<TConnectResult>& result);
// Tells the operator of a version below MinDBVersion; true when V is accepted.
bool CheckDBVersion(int V);

} // namespace kovrin
