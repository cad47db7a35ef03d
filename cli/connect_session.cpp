#include "cli/connect_session.h"

#include "data/fb_error.h"
#include "data/server_connection.h"

namespace kovrin {

bool ConnectSession(TServerSession& session, const TSettings& settings) {
    session.SetCallLimit(ServerPolicyOf(settings).CallLimit);
    try {
        session.Attach(ServerTargetOf(settings));
    } catch (const TFbError&) {
        return ConnectionAccepted(std::nullopt);
    }
    TConnectResult result{TConnectOutcome::VersionUnreadable, 0};
    try {
        result = {TConnectOutcome::Connected, session.ReadVersion()};
    } catch (const TFbError&) {
    }
    return ConnectionAccepted(result);
}

} // namespace kovrin
