// The reason told for a failed attach, from real failures: the network server
// refusing the login, a closed port, a silent host, database files missing or
// held by another process.

#include "firebird/fb_attachment.h"
#include "server/failure_reason.h"
#include "support/firebird.h"
#include "support/program_dir.h"
#include "support/relay.h"
#include "support/silent_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

// The error of an attach to Database, or a failure when it succeeds.
std::optional<TFbError> AttachError(const std::string& database, const std::string& password) {
    TFbAttachment db;
    try {
        db.Attach({database, kSysdbaUser, password, 2});
    } catch (const TFbError& e) {
        return e;
    }
    ADD_FAILURE() << "attached to " << database;
    return std::nullopt;
}

TEST(FailureReason, NamesTheCommonFailuresOfARealServer) {
    FirebirdServer server;
    server.Start();
    Relay silent(server.Port());
    silent.Hang();
    TempProgramDir dir;
    const std::string served = ServerDatabasePath();
    // Held open by the server: the embedded engine cannot open it beside it.
    TFbAttachment holder;
    holder.Attach({server.DatabaseName(served), kSysdbaUser, SysdbaPassword(), 0});
    dir.Write("junk.fdb", std::string(8192, 'x'));
    const int closed = ClosedPort();
    const std::string closedHost = "127.0.0.1/" + std::to_string(closed);
    const std::string missing = served.substr(0, served.rfind('/') + 1) + "YOK.FDB";

    const struct {
        const char* name;
        std::string database;
        std::string password;
        std::string turkish;
        std::string english;
    } cases[] = {
        {"wrong password", server.DatabaseName(served), SysdbaPassword() + "x",
         "kullanıcı adı veya parola kabul edilmedi", "wrong user name or password"},
        {"closed port", closedHost + ":" + served, SysdbaPassword(),
         "sunucu yanıt vermiyor (127.0.0.1:" + std::to_string(closed) + ")",
         "the server does not answer (127.0.0.1:" + std::to_string(closed) + ")"},
        {"silent host", silent.Host() + ":" + served, SysdbaPassword(),
         "sunucu yanıt vermiyor (127.0.0.1:" + std::to_string(silent.Port()) + ")",
         "the server does not answer (127.0.0.1:" + std::to_string(silent.Port()) + ")"},
        {"missing file on the server", server.DatabaseName(missing), SysdbaPassword(),
         "veritabanı bulunamadı", "the database file " + missing + " does not exist"},
        {"missing file, embedded", dir.Path() + "YOK.FDB", SysdbaPassword(),
         "veritabanı bulunamadı", "the database file " + dir.Path() + "YOK.FDB does not exist"},
        {"file held by the server, embedded", served, SysdbaPassword(),
         "veritabanını başka bir program kullanıyor",
         "the database file " + served + " is in use by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TFbError> error = AttachError(c.database, c.password);
        ASSERT_TRUE(error);
        const TFailureReason reason = FailureReason(*error, c.database);
        EXPECT_EQ(reason.Turkish, c.turkish) << error->what();
        EXPECT_EQ(reason.English, c.english) << error->what();
    }

    // Anything else is told in the server's own words.
    const std::string junk = dir.Path() + "junk.fdb";
    const std::optional<TFbError> error = AttachError(junk, SysdbaPassword());
    ASSERT_TRUE(error);
    const TFailureReason reason = FailureReason(*error, junk);
    EXPECT_EQ(reason.Turkish, error->what());
    EXPECT_EQ(reason.English, error->what());
    EXPECT_NE(reason.English, "");
}

// A server's text the program knows otherwise: the window gets its Turkish
// reason, the log the server's own words.
TEST(FailureReason, AKnownServerTextGetsItsTurkishReason) {
    const TFbError error("no permission for USAGE access to GENERATOR DBVERSIYON\n"
                         "-Effective user is SAYIM");
    const TFailureReason reason = FailureReason(error, "10.0.0.7:D:\\VERI\\DATA.FDB");
    EXPECT_EQ(reason.Turkish, "kullanıcının sunucuda yetkisi yok");
    EXPECT_EQ(reason.English, error.what());
}

TEST(FailureReason, AnOldVersionNamesBothVersions) {
    const TFailureReason reason = VersionReason(14999, 15000);
    EXPECT_EQ(reason.Turkish, "veritabanı sürümü çok eski (14999, en az 15000)");
    EXPECT_EQ(reason.English, "the database version 14999 is older than 15000");
}

TEST(DatabaseName, HostPortAndPath) {
    const struct {
        std::string name;
        std::string host;
        int port;
        std::string path;
    } cases[] = {
        {"10.0.0.7/3051:/data/DATA.FDB", "10.0.0.7", 3051, "/data/DATA.FDB"},
        {"10.0.0.7:D:\\VERI\\DATA.FDB", "10.0.0.7", 3050, "D:\\VERI\\DATA.FDB"},
        {"depo/gds_db:/x.fdb", "depo", 3050, "/x.fdb"},
        {"/srv/DATA.FDB", "", 3050, "/srv/DATA.FDB"},
        {"D:\\VERI\\DATA.FDB", "", 3050, "D:\\VERI\\DATA.FDB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDatabaseAddress address = ParseDatabaseName(c.name);
        EXPECT_EQ(address.Host, c.host);
        EXPECT_EQ(address.Port, c.port);
        EXPECT_EQ(address.Path, c.path);
    }
}

} // namespace
