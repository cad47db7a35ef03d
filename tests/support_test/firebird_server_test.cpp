// The Firebird network server that tests start and stop, with databases
// made for it, reached through the QIBASE driver over 127.0.0.1.
#include "support/firebird.h"

#include <QSqlError>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kovrin::test {
namespace {

std::string NameOf(FirebirdConnection& conn) {
    QSqlQuery q(conn.Db());
    q.prepare("SELECT STOKADI FROM V_STOK WHERE BARKOD=:BARKOD");
    q.bindValue(":BARKOD", "8699546613113");
    if (!q.exec() || !q.next())
        return "error: " + q.lastError().text().toStdString();
    return q.value(0).toString().toUtf8().toStdString();
}

TEST(FirebirdServerTest, ServesAFirebirdOwnedDatabaseAndStopsAndStartsAgain) {
    const std::string path = ServerDatabasePath();
    FirebirdServer server;
    server.Start();
    ASSERT_TRUE(server.IsRunning());
    const std::string name = server.DatabaseName(path);
    {
        FirebirdConnection conn(name);
        ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();
        EXPECT_EQ(NameOf(conn), "İBUPROFEN 400 MG 20 FİLM KAPLI TABLET");
    }
    ExecuteSql(name, "SET GENERATOR DBVERSIYON TO 14999");

    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    {
        FirebirdConnection conn(name);
        EXPECT_FALSE(conn.Open());
        EXPECT_EQ(conn.Db().lastError().type(), QSqlError::ConnectionError);
    }

    server.Start();
    FirebirdConnection conn(name);
    ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();
    QSqlQuery q(conn.Db());
    ASSERT_TRUE(q.exec("SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 14999);
}

TEST(FirebirdServerTest, KilledServerCutsOpenConnections) {
    const std::string path = ServerDatabasePath();
    FirebirdServer server;
    server.Start();
    FirebirdConnection conn(server.DatabaseName(path));
    ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();

    server.Kill();
    EXPECT_FALSE(server.IsRunning());
    QSqlQuery q(conn.Db());
    EXPECT_FALSE(q.exec("SELECT COUNT(*) FROM STOK"));
    // Firebird's SQL code for a broken connection, as opposed to -803 and
    // the like for an error of the statement itself.
    EXPECT_EQ(q.lastError().nativeErrorCode(), "-902");
    // The driver still counts the connection as open.
    EXPECT_TRUE(conn.Db().isOpen());

    server.Start();
    FirebirdConnection fresh(server.DatabaseName(path));
    ASSERT_TRUE(fresh.Open()) << fresh.Db().lastError().text().toStdString();
    EXPECT_EQ(NameOf(fresh), "İBUPROFEN 400 MG 20 FİLM KAPLI TABLET");
}

int DatabaseVersion(const std::string& dbName) {
    FirebirdConnection conn(dbName);
    if (!conn.Open())
        return -1;
    QSqlQuery q(conn.Db());
    return q.exec("SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE") && q.next() ? q.value(0).toInt()
                                                                               : -1;
}

// Servers of their own for tests running side by side: each on its own port,
// with its own database, and one killed leaves the other serving.
TEST(FirebirdServerTest, TwoServersRunSideBySide) {
    if (std::getenv("KOVRIN_FIREBIRD_PORT"))
        GTEST_SKIP() << "KOVRIN_FIREBIRD_PORT gives every server the same port";
    FirebirdServer first;
    FirebirdServer second;
    first.Start();
    second.Start();
    ASSERT_NE(first.Port(), second.Port());
    EXPECT_EQ(first.Host(), "127.0.0.1/" + std::to_string(first.Port()));
    const std::string firstDb = first.DatabaseName(ServerDatabasePath());
    const std::string secondDb = second.DatabaseName(ServerDatabasePath());
    ExecuteSql(firstDb, "SET GENERATOR DBVERSIYON TO 15001");
    ExecuteSql(secondDb, "SET GENERATOR DBVERSIYON TO 15002");
    EXPECT_EQ(DatabaseVersion(firstDb), 15001);
    EXPECT_EQ(DatabaseVersion(secondDb), 15002);

    FirebirdConnection open(secondDb);
    ASSERT_TRUE(open.Open()) << open.Db().lastError().text().toStdString();
    first.Kill();
    EXPECT_EQ(DatabaseVersion(firstDb), -1);
    EXPECT_EQ(NameOf(open), "İBUPROFEN 400 MG 20 FİLM KAPLI TABLET");
    EXPECT_EQ(DatabaseVersion(secondDb), 15002);
    first.Start();
    EXPECT_EQ(DatabaseVersion(firstDb), 15001);
    EXPECT_TRUE(second.IsRunning());
}

TEST(FirebirdServerTest, StartRefusesAPortThatAnotherProcessServes) {
    FirebirdServer server;
    // Occupy the port ourselves, unless something already does.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ASSERT_EQ(listen(fd, 4), 0);
    }

    try {
        server.Start();
        ADD_FAILURE() << "Start() succeeded on an occupied port";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("127.0.0.1:" + std::to_string(server.Port())), std::string::npos)
            << message;
        EXPECT_NE(message.find("pid "), std::string::npos) << message;
    }
    EXPECT_FALSE(server.IsRunning());
    close(fd);
}

} // namespace
} // namespace kovrin::test
