#include "server/connect_server.h"

#include "common/infobox.h"
#include "config/log.h"
#include "config/log_categories.h"

namespace kovrin {

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir) {
    std::string prefix = ServerIp + ":";
    if (ServerTip != "2")
        prefix.clear();
    return prefix + DataDir + "DATA.FDB";
}

TServerTarget ServerTargetOf(const TSettings& settings) {
    // The client counts its connect timeout in whole seconds.
    return {BuildDatabaseName(settings.ServerIp, settings.ServerTip, settings.DataDir),
            DatabaseCredentials(settings.AppDir),
            std::max(1, (settings.ConnectWaitMs + 999) / 1000),
            settings.WireCrypt == TWireCrypt::Required ? TFbWireCrypt::Required
                                                       : TFbWireCrypt::Enabled};
}

TServerPolicy ServerPolicyOf(const TSettings& settings) {
    TServerPolicy policy;
    policy.CallLimit = std::chrono::milliseconds(settings.CallLimitMs);
    policy.ReattachEvery = std::chrono::milliseconds(settings.ReattachMs);
    policy.CatalogueMaxAgeHours = settings.CatalogueMaxAgeHours;
    return policy;
}

void AttachEarly(TServerLink& server, const std::string& home) {
    // The quiet checked read: what it finds wrong the start's own read tells.
    const TSettings read = ReadSettings(home);
    if (read.Failure != TSettingsFailure::None)
        return;
    server.Prepare(ServerTargetOf(read), ServerPolicyOf(read));
}

bool ConnectServer(TServerLink& server, const TSettings& settings, bool catalogueOnDisk) {
    const std::optional<TConnectResult> result =
        server.Connect(ServerTargetOf(settings), ServerPolicyOf(settings),
                       std::chrono::milliseconds(settings.ConnectWaitMs));
    // A slow link or a host out of reach is no wrong setting: with the
    // products on disk the counting goes on.
    const bool silent = !result || result->Outcome == TConnectOutcome::NotAnswering;
    if (silent && catalogueOnDisk) {
        Tell(LogServer, "the server did not answer" +
                            (result ? ": " + result->Reason.English : std::string(" in time")) +
                            "; counting from the catalogue until it does");
        return true;
    }
    return ConnectionAccepted(result);
}

bool ConnectionAccepted(const std::optional<TConnectResult>& result) {
    // A version that cannot be read (no generator, connection lost right after
    // the attach) is a failed check, not a half-started program.
    if (!result) {
        InfoBox(std::string(ConnectFailedMessage) + ": sunucu yanıt vermiyor");
        return false;
    }
    if (result->Outcome != TConnectOutcome::Connected) {
        InfoBox(std::string(ConnectFailedMessage) + ": " + result->Reason.Turkish);
        return false;
    }
    return CheckDBVersion(result->Version);
}

bool CheckDBVersion(int V) {
    if (V >= MinDBVersion)
        return true;
    InfoBox("Dikkat Versiyon Uyuşmazlığı!... Sahip Olduğunuz Versiyon " + std::to_string(V) +
            ".\r\nZEPA Programı Versiyonu En Az " + std::to_string(MinDBVersion) + " Olmalıdır.");
    return false;
}

} // namespace kovrin
