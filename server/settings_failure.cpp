#include "server/settings_failure.h"

#include "server/connect_server.h"

namespace kovrin {

std::string SettingsFailureText(const TSettings& settings) {
    if (settings.Failure == TSettingsFailure::ServerRefused)
        return "the server " +
               BuildDatabaseName(settings.ServerIp, settings.ServerTip, settings.DataDir) +
               " was not reached or its version was refused";
    return SettingsReadFailureText(settings);
}

} // namespace kovrin
