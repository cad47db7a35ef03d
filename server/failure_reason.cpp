#include "server/failure_reason.h"

#include "common/turkish_reason.h"
#include "server/link_state.h"

#include <cerrno>
#include <charconv>
#include <string_view>

namespace kovrin {
namespace {

bool NotAnswering(const TFbError& error) {
    return error.Has(isc_network_error) || error.Has(isc_net_connect_err) ||
           error.Has(isc_net_connect_listen_err) || error.Has(isc_connect_reject) ||
           error.Has(isc_conn_lost);
}

// Another engine holds the file: the network server keeps the files it has
// open locked, so the embedded engine of a second program cannot open them.
bool FileInUse(const TFbError& error) {
    return error.Has(isc_already_opened);
}

// The file was not found. The embedded engine gives the system's error
// number; the network server sends the text its own system has for it
// (Linux and Windows alike), as the number would mean nothing on this side.
bool FileMissing(const TFbError& error) {
    if (!error.Has(isc_io_open_err))
        return false;
    if (error.SystemError() == ENOENT)
        return true;
    const std::string_view text = error.what();
    for (const char* missing :
         {"No such file or directory", "cannot find the file", "cannot find the path"})
        if (text.find(missing) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

TDatabaseAddress ParseDatabaseName(const std::string& database) {
    const std::size_t colon = database.find(':');
    // One letter before the colon is a drive ("D:\VERI\DATA.FDB"), not a host.
    if (colon == std::string::npos || colon <= 1)
        return {{}, 3050, database};
    TDatabaseAddress address{database.substr(0, colon), 3050, database.substr(colon + 1)};
    if (const std::size_t slash = address.Host.find('/'); slash != std::string::npos) {
        const std::string port = address.Host.substr(slash + 1);
        int value = 0;
        const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (failure == std::errc() && end == port.data() + port.size())
            address.Port = value;
        address.Host.resize(slash);
    }
    return address;
}

TFailureReason FailureReason(const TFbError& error, const std::string& database) {
    const TDatabaseAddress address = ParseDatabaseName(database);
    if (error.Has(isc_login) || error.Has(isc_login_error))
        return {"kullanıcı adı veya parola kabul edilmedi", "wrong user name or password"};
    if (NotAnswering(error)) {
        const std::string where = "(" + address.Host + ":" + std::to_string(address.Port) + ")";
        return {"sunucu yanıt vermiyor " + where, "the server does not answer " + where};
    }
    if (FileInUse(error))
        return {"veritabanını başka bir program kullanıyor",
                "the database file " + address.Path + " is in use by another program"};
    if (FileMissing(error))
        return {"veritabanı bulunamadı", "the database file " + address.Path + " does not exist"};
    if (std::string_view(error.what()) == PlainLinkRefusedMessage)
        return {PlainLinkRefusedMessage, "the server offers no encrypted link, and "
                                         "wire_crypt=required in config.ini refuses a plain one"};
    return {ReasonForWorker(error.what()), error.what()};
}

TFailureReason VersionReason(int version, int minVersion) {
    const std::string v = std::to_string(version);
    const std::string least = std::to_string(minVersion);
    return {"veritabanı sürümü çok eski (" + v + ", en az " + least + ")",
            "the database version " + v + " is older than " + least};
}

} // namespace kovrin
