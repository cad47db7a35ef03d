/*
 * Opens the server database and accepts it only when its version number is high enough.
 * ConnectServer builds the name, opens DB and then runs CheckDBVersion on that open connection.
 * Each failure is shown to the operator here and comes back as false, so callers need no message
 * of their own.
 */
#include "data/server.h"

#include "common/infobox.h"
#include "config/settings.h"
#include "data/components.h"

namespace kovrin {

std::string BuildDatabaseName(const std::string& ServerIp, const std::string& ServerTip,
                              const std::string& DataDir) {
    std::string prefix = ServerIp + ":";
    // Only type "2" puts the host in front: host "srv" and directory "D:\zepa\" give
    // "srv:D:\zepa\DATA.FDB", other types just "D:\zepa\DATA.FDB". The directory is joined as it
    // is and must end in its delimiter.
    if (ServerTip != "2")
        prefix.clear();
    return prefix + DataDir + "DATA.FDB";
}

bool ConnectServer(TRobotComponents& c, const TCredentials& Account, const std::string& ServerIp,
                   const std::string& ServerTip, const std::string& DataDir) {
    bool result = true;
    try {
        c.DB.SetDatabaseName(BuildDatabaseName(ServerIp, ServerTip, DataDir));
        c.DB.SetCredentials(Account.User, Account.Password);
        c.DB.Open();
    } catch (const std::exception&) {
        result = false;
    }
    if (!result) {
        InfoBox(ConnectFailedMessage);
        return false;
    }
    // A version that cannot be read (no generator, connection lost right after
    // the open) is a failed check, not a half-started program.
    try {
        return CheckDBVersion(c);
    } catch (const std::exception&) {
        InfoBox(ConnectFailedMessage);
        return false;
    }
}

bool CheckDBVersion(TRobotComponents& c) {
    TSqlQuery& QGEN = c.QGEN;
    QGEN.Close();
    // A step of 0 reads the generator without advancing it.
    QGEN.SetSQL("SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE");
    QGEN.Open();
    const qint32 V = static_cast<qint32>(QGEN.FieldAt(0).toLongLong());
    QGEN.Close();
    if (V >= MinDBVersion)
        return true;
    InfoBox("Dikkat Versiyon Uyuşmazlığı!... Sahip Olduğunuz Versiyon " + std::to_string(V) +
            ".\r\nZEPA Programı Versiyonu En Az " + std::to_string(MinDBVersion) + " Olmalıdır.");
    return false;
}

} // namespace kovrin
