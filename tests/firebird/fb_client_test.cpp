// The Firebird client wrapper (attachments, transactions, statements and the
// classification of errors) on real host databases: embedded, and through the
// network server on 127.0.0.1.
#include "firebird/fb_attachment.h"
#include "firebird/fb_error.h"
#include "firebird/fb_statement.h"
#include "firebird/fb_transaction.h"
#include "firebird/positional_sql.h"
#include "support/firebird.h"
#include "support/relay.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kovrin::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine; only a hang reaches it.
constexpr auto kDeadline = 30s;

// Turns a hang into a failure: ends the test process when the scope is not
// left in time (a blocked client call cannot be interrupted otherwise).
class TDeadline {
  public:
    // Starts the watcher thread at once. It sleeps on the condition variable and wakes either when
    // the destructor sets done_ or when the limit passes.
    TDeadline(std::chrono::seconds limit, std::string what)
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // The predicate form returns done_ as it stands at the end of the wait, so a
              // spurious wakeup does not count as a timeout, and a scope left before the thread
              // got here is noticed without a notification.
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "%s did not end within %lld s\n", what_.c_str(),
                               static_cast<long long>(limit.count()));
                  // Ends the process without running destructors or exit handlers, because those
                  // could block on the same call that hangs.
                  std::_Exit(1);
              }
          }) {}
    // Disarms the watcher however the scope is left, by a return from a failed ASSERT or by an
    // exception as well. The join makes sure that the thread is gone before the members it uses
    // are destroyed.
    ~TDeadline() {
        {
            // The flag changes under the mutex, so the change cannot fall between the watcher's
            // check of the predicate and its going to sleep, where the notification would be lost.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

  private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    // Declared last because members are initialised in declaration order: the thread uses what_,
    // the mutex, the condition variable and done_ as soon as it runs.
    std::thread thread_;
};

// The error `action` throws; none (and a test failure) when it throws nothing.
std::optional<TFbError> Caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const TFbError& e) {
        // Returns a copy, so the caller can examine the error after the handler is left. An
        // exception of another type is not caught here and fails the test through the framework.
        return e;
    }
    ADD_FAILURE() << "no TFbError was thrown";
    return std::nullopt;
}

// One server object serves the whole test process and is made on first use. Start is called again
// on each use, so tests that run after the one that kills the server ask for it to be brought up
// again.
FirebirdServer& Server() {
    static FirebirdServer server;
    server.Start();
    return server;
}

// Fields not named here, such as ConnectTimeoutSeconds, keep their defaults. A test that needs
// another value changes the returned copy.
TFbConnectParams Sysdba(const std::string& database) {
    return {.Database = database, .User = kSysdbaUser, .Password = SysdbaPassword()};
}

enum class TEngine { Embedded, Server };

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TEngine. Without it, traces and parameter values would print as raw bytes.
void PrintTo(TEngine engine, std::ostream* os) {
    *os << (engine == TEngine::Embedded ? "embedded" : "server");
}

// Supplies the last part of a test's name, as in Engines/FbClientTest.<test>/Embedded. GoogleTest
// accepts just letters, digits and underscores here.
std::string EngineName(const testing::TestParamInfo<TEngine>& info) {
    return info.param == TEngine::Embedded ? "Embedded" : "Server";
}

// A host database of the test's own: a file for the embedded engine, or one
// that the network server opens.
class THostDatabase {
  public:
    // The version ends up in the generator DBVERSIYON, where the attach test reads 15042 back. For
    // the embedded engine the file lies in dir_; for the server the name is built from the
    // server's own prefix and a database path.
    explicit THostDatabase(TEngine engine, int version = 15000) {
        if (engine == TEngine::Embedded)
            name_ = CreateHostDatabase(dir_.filePath("DATA.FDB").toStdString(), version);
        else
            name_ = Server().DatabaseName(ServerDatabasePath(version));
    }
    const std::string& Name() const { return name_; }
    TFbConnectParams Params() const { return Sysdba(name_); }

  private:
    // Removes the directory and the embedded database file when the object dies, so attachments
    // should be closed before their THostDatabase. Tests get this by declaring the host first.
    QTemporaryDir dir_;
    std::string name_;
};

// Runs sql in a transaction of its own and commits.
void RunSql(TFbAttachment& db, const std::string& sql) {
    TFbTransaction tr(db);
    // Prepare needs an active transaction just as Execute does, so Start has to come before both.
    tr.Start();
    TFbStatement st(db);
    st.Prepare(tr, sql);
    st.Execute(tr);
    tr.Commit();
}

// The first column of the first row, read in a transaction of its own.
std::int64_t QueryInt(TFbAttachment& db, const std::string& sql) {
    TFbTransaction tr(db);
    tr.Start();
    TFbStatement st(db);
    st.Prepare(tr, sql);
    st.Execute(tr);
    // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
    // that returns one. If there was no row, the AsInt64 below throws TFbError and ends the test
    // anyway.
    EXPECT_TRUE(st.Fetch()) << sql;
    // Read before the commit, since ending the transaction also closes the cursor that holds the
    // current row.
    const std::int64_t value = st.AsInt64(0);
    tr.Commit();
    return value;
}

std::unique_ptr<TFbAttachment> Attached(const TFbConnectParams& params) {
    // Held by pointer, so the attachment keeps its address when ownership moves to the caller;
    // transactions and statements are constructed on a reference to it. If Attach throws, the
    // object is freed here.
    auto db = std::make_unique<TFbAttachment>();
    db->Attach(params);
    return db;
}

// Runs each TEST_P of this fixture once per engine. GoogleTest makes a new fixture object for
// every run, so each test starts on a host database prepared for it alone, and changes made by one
// test do not show in another.
class FbClientTest : public testing::TestWithParam<TEngine> {
  protected:
    FbClientTest() : host_(GetParam()) {}
    // Each call opens a further, independent attachment to the same database; tests use two of
    // them to play concurrent clients. Being locals of the test body, they are destroyed before
    // host_.
    std::unique_ptr<TFbAttachment> Attach() { return Attached(host_.Params()); }

    THostDatabase host_;
};

INSTANTIATE_TEST_SUITE_P(Engines, FbClientTest, testing::Values(TEngine::Embedded, TEngine::Server),
                         EngineName);

// --- Attaching ---------------------------------------------------------------

TEST(FbAttachTest, AttachesReadsTheVersionDetachesAndAttachesAgain) {
    for (const TEngine engine : {TEngine::Embedded, TEngine::Server}) {
        SCOPED_TRACE(testing::PrintToString(engine));
        const THostDatabase host(engine, 15042);
        TFbAttachment db;
        EXPECT_FALSE(db.Attached());
        EXPECT_EQ(db.Handle(), 0u);
        // A canceller can be asked for before any attach. It has nothing to reach then and reports
        // that by returning false instead of throwing.
        EXPECT_FALSE(db.Canceller()->CancelCall());

        db.Attach(host.Params());
        ASSERT_TRUE(db.Attached());
        EXPECT_NE(db.Handle(), 0u);
        EXPECT_EQ(QueryInt(db, "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 15042);

        // A second Attach is refused and the existing link stays usable. SQL code 0 marks an error
        // raised by the wrapper itself, as opposed to one reported by Firebird, such as the -902
        // of a failed attach.
        const auto twice = Caught([&] { db.Attach(host.Params()); });
        ASSERT_TRUE(twice);
        EXPECT_EQ(twice->SqlCode(), 0);
        EXPECT_TRUE(db.Attached());

        // Kept from before the detach: the attachment will hand out another canceller after it
        // attaches again, and this one has to stay bound to the first link.
        const std::shared_ptr<TFbCanceller> first = db.Canceller();
        db.Detach();
        EXPECT_FALSE(db.Attached());
        EXPECT_EQ(db.Handle(), 0u);
        // Detaching twice does nothing the second time; an exception here would fail the test.
        db.Detach();

        // The first attachment's canceller never reaches the next one, even
        // where the client hands out the same handle again.
        db.Attach(host.Params());
        EXPECT_FALSE(first->Abort());
        EXPECT_FALSE(first->CancelCall());
        EXPECT_EQ(QueryInt(db, "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 15042);
    }
}

// A port on 127.0.0.1 that nothing listens on (bound and released at once).
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The address was zero-initialised, so the port is 0 and the kernel picks a free one.
    // getsockname then reads back which one it was.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    // The socket never listened, so after the close a connection to this port is refused at once
    // instead of waiting for a timeout.
    close(fd);
    return ntohs(addr.sin_port);
}

TEST(FbAttachTest, RefusedAttachSaysWhyAndOnlyAnUnreachableServerCountsAsLost) {
    const THostDatabase server(TEngine::Server);
    const QTemporaryDir dir;
    // The directory is fresh and nothing creates this file, so the same path serves the embedded
    // case, the server case and the case without a server.
    const std::string missing = dir.filePath("MISSING.FDB").toStdString();
    const struct {
        const char* what;
        TFbConnectParams params;
        ISC_STATUS code;
        bool lost;
    } cases[] = {
        {"missing file, embedded", Sysdba(missing), isc_io_error, false},
        {"missing file on the server", Sysdba(Server().DatabaseName(missing)), isc_io_error, false},
        {"wrong password",
         {.Database = server.Name(), .User = kSysdbaUser, .Password = "not-the-password"},
         isc_login,
         false},
        {"no server on the port",
         Sysdba("127.0.0.1/" + std::to_string(ClosedPort()) + ":" + missing), isc_network_error,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFbAttachment db;
        const auto error = Caught([&] { db.Attach(c.params); });
        ASSERT_TRUE(error);
        // Has looks for the specific Firebird code in the error, which is what tells these cases
        // apart: their SQL codes are all the same.
        EXPECT_TRUE(error->Has(c.code)) << error->what();
        // Just the refused connection counts as lost. A wrong password or a missing file comes
        // from an engine that did answer, so reconnecting would not help.
        EXPECT_EQ(error->ConnectionLost(), c.lost) << error->what();
        EXPECT_FALSE(error->Transient()) << error->what();
        // Every one of them has the SQL code of a lost link.
        EXPECT_EQ(error->SqlCode(), -902) << error->what();
        EXPECT_FALSE(db.Attached());
    }
}

TEST(FbAttachTest, ErrorTextJoinsTheClientsMessages) {
    const QTemporaryDir dir;
    const std::string missing = dir.filePath("MISSING.FDB").toStdString();
    TFbAttachment db;
    const auto error = Caught([&] { db.Attach(Sysdba(missing)); });
    ASSERT_TRUE(error);
    // The client reports several messages for one failure, and what() joins them with " - ". The
    // two checks below look for that separator after the quoted file name and before the operating
    // system's text.
    const std::string text = error->what();
    // I/O error during "open" operation for file "..." - Error while trying to open file - ...
    EXPECT_NE(text.find("\"" + missing + "\" - "), std::string::npos) << text;
    EXPECT_NE(text.find(" - No such file or directory"), std::string::npos) << text;
}

// A listener on 127.0.0.1 that never answers: the kernel completes the
// connections waiting in its backlog, and nothing ever reads from them.
class TSilentListener {
  public:
    TSilentListener() {
        // SOCK_CLOEXEC keeps the descriptor out of programs started by this process, which could
        // otherwise hold the port open after the close in the destructor.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        // The conditions are evaluated left to right and stop at the first failure, so bind,
        // listen and getsockname each run just when the step before succeeded. Port 0 lets the
        // kernel choose, and getsockname fetches the choice.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length))
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
    }
    ~TSilentListener() { close(fd_); }
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;
    int Port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(FbAttachTest, ConnectTimeoutEndsAnAttachThatGetsNoAnswer) {
    const TSilentListener listener;
    TFbConnectParams params = Sysdba("127.0.0.1/" + std::to_string(listener.Port()) + ":/x.fdb");
    // The TCP connection itself succeeds, through the listener's backlog. The timeout therefore
    // has to cover the wait for the server's first answer, not merely the connect.
    params.ConnectTimeoutSeconds = 2;
    TFbAttachment db;
    // Far below the client's default of 180 s.
    const TDeadline deadline(kDeadline, "Attach with a connect timeout of 2 s");
    const auto start = Clock::now();
    const auto error = Caught([&] { db.Attach(params); });
    const auto took = std::chrono::duration<double>(Clock::now() - start).count();
    // Puts the measured time into the test report. It is not compared with a bound here; the
    // deadline above is what fails a wait that goes on too long.
    RecordProperty("attach_seconds", std::to_string(took));
    std::printf("Attach with ConnectTimeoutSeconds=2 failed after %.2f s\n", took);
    ASSERT_TRUE(error);
    // An attach that timed out is classified like an unreachable server, although the TCP
    // connection was made.
    EXPECT_TRUE(error->ConnectionLost()) << error->what();
    EXPECT_FALSE(db.Attached());
}

// --- Statements --------------------------------------------------------------

TEST_P(FbClientTest, RoundTripsTextsNullsAndNumbers) {
    auto db = Attach();
    RunSql(*db, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, B BIGINT, "
                "N NUMERIC(15,2), D DOUBLE PRECISION, C CHAR(6), V VARCHAR(12))");
    using Set = std::function<void(TFbStatement&, int)>;
    // Each helper wraps a value in a closure that calls the matching setter on a given parameter,
    // so one table row can mix types, for example a text for a numeric column. The pointer is
    // captured as it is, which is fine for the string literals used here.
    const auto text = [](const char* v) -> Set {
        return [v](TFbStatement& s, int i) { s.SetString(i, v); };
    };
    const auto integer = [](std::int64_t v) -> Set {
        return [v](TFbStatement& s, int i) { s.SetInt64(i, v); };
    };
    const auto real = [](double v) -> Set {
        return [v](TFbStatement& s, int i) { s.SetDouble(i, v); };
    };
    const Set null = [](TFbStatement& s, int i) { s.SetNull(i); };
    // An empty optional stands for NULL in the table, which keeps it apart from an expected empty
    // text.
    const std::optional<std::string> isNull;
    // Columns I, B, N, D, C, V: what is set, and what AsString reads back.
    const struct {
        const char* what;
        // The setter does not need to match the column's type. In the last case the integer 42
        // goes into CHAR(6) and reads back as "42" plus four blanks, and 12 in NUMERIC(15,2) reads
        // back as "12.00".
        Set set[6];
        // CHAR values come back padded to the column's length in characters, not bytes: "ŞİŞE"
        // gets two blanks in CHAR(6), and an empty text becomes six blanks. VARCHAR values come
        // back as they were set.
        std::optional<std::string> read[6];
    } cases[] = {
        {"Turkish texts",
         {integer(1), integer(2), integer(3), real(4), text("ŞİŞE"), text("İĞÜŞÖÇığüşöç")},
         {"1", "2", "3.00", "4", "ŞİŞE  ", "İĞÜŞÖÇığüşöç"}},
        {"NULLs",
         {null, null, null, null, null, null},
         {isNull, isNull, isNull, isNull, isNull, isNull}},
        {"limits and empty texts",
         {integer(-2147483648LL), integer(9223372036854775807LL), text("-1234.56"), real(0.1),
          text(""), text("")},
         {"-2147483648", "9223372036854775807", "-1234.56", "0.1", "      ", ""}},
        {"values the server converts",
         {text("77"), real(-5), integer(12), integer(-3), integer(42), text("😀😀😀")},
         {"77", "-5", "12.00", "-3", "42    ", "😀😀😀"}},
    };

    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    insert.Prepare(tr, "INSERT INTO T (ID, I, B, N, D, C, V) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Parameters are counted from 0: ID is number 0, and column i of the table is number i + 1 in
    // the loop below.
    ASSERT_EQ(insert.ParamCount(), 7);
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        insert.SetInt64(0, ++id);
        // The same statement is reused for all rows. The row after the NULLs sets values again, so
        // a setter also has to clear the NULL mark left by SetNull.
        for (int i = 0; i < 6; ++i)
            c.set[i](insert, i + 1);
        insert.Execute(tr);
    }
    tr.Commit();

    // The same transaction object can be started again after a commit; it then stands for a new
    // transaction.
    tr.Start();
    TFbStatement select(*db);
    select.Prepare(tr, "SELECT I, B, N, D, C, V FROM T ORDER BY ID");
    ASSERT_EQ(select.ColumnCount(), 6);
    select.Execute(tr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(select.Fetch());
        for (int i = 0; i < 6; ++i) {
            // AsString gives "" both for NULL and for an empty VARCHAR, so IsNull is the way to
            // tell them apart.
            EXPECT_EQ(select.IsNull(i), !c.read[i]) << "column " << i;
            EXPECT_EQ(select.AsString(i), c.read[i].value_or("")) << "column " << i;
        }
    }
    EXPECT_FALSE(select.Fetch());
    // Fetching past the end keeps returning false; it is not an error.
    EXPECT_FALSE(select.Fetch());
}

TEST_P(FbClientTest, ConvertsColumnValuesBetweenTypes) {
    auto db = Attach();
    const struct {
        // The NUMERIC casts cover each width of scaled integer that Firebird stores: precision 4
        // in 16 bits, 9 in 32 bits and 18 in 64 bits.
        const char* expression;
        // The number of decimals follows the column's scale, so -12.5 as NUMERIC(9,2) reads
        // "-12.50", and -0.05 with scale 4 reads "-0.0500", with its sign kept although the whole
        // part is 0.
        const char* text;                    // nullptr: NULL
        // Fractions are rounded half away from zero: 12.5 gives 13, -12.5 gives -13, -12.49 gives
        // -12. A double outside the 64-bit range, such as 1e300, is refused. Text has to be a
        // whole number, with blanks around it allowed: ' 42 ' gives 42, but '7.25' is refused
        // rather than rounded.
        std::optional<std::int64_t> integer; // nullopt: AsInt64 refuses
        // NULL reads as 0 in both numeric types, without an error. Dates, times and text that is
        // not a number are refused.
        std::optional<double> real;          // nullopt: AsDouble refuses
    } cases[] = {
        {"CAST(12.5 AS NUMERIC(4,1))", "12.5", 13, 12.5},
        {"CAST(-12.5 AS NUMERIC(9,2))", "-12.50", -13, -12.5},
        {"CAST(-0.05 AS NUMERIC(18,4))", "-0.0500", 0, -0.05},
        {"CAST(-12.49 AS NUMERIC(18,2))", "-12.49", -12, -12.49},
        {"CAST(1234567890123.45 AS NUMERIC(18,2))", "1234567890123.45", 1234567890123,
         1234567890123.45},
        {"CAST(32767 AS SMALLINT)", "32767", 32767, 32767},
        {"CAST(2.5 AS DOUBLE PRECISION)", "2.5", 3, 2.5},
        {"CAST(-2.5 AS FLOAT)", "-2.5", -3, -2.5},
        {"CAST(1e300 AS DOUBLE PRECISION)", "1e+300", std::nullopt, 1e300},
        {"CAST(' 42 ' AS VARCHAR(10))", " 42 ", 42, 42},
        {"CAST('7.25' AS CHAR(5))", "7.25 ", std::nullopt, 7.25},
        {"CAST('ÇAY' AS CHAR(5))", "ÇAY  ", std::nullopt, std::nullopt},
        {"TRUE", "TRUE", 1, 1},
        {"CAST('2024-02-29' AS DATE)", "2024-02-29", std::nullopt, std::nullopt},
        {"CAST('23:59:59.9999' AS TIME)", "23:59:59.9999", std::nullopt, std::nullopt},
        {"CAST('2024-02-29 13:45:10.5' AS TIMESTAMP)", "2024-02-29 13:45:10.5000", std::nullopt,
         std::nullopt},
        {"CAST(NULL AS INTEGER)", nullptr, 0, 0},
    };
    std::string sql = "SELECT ";
    // All expressions become columns of one row, in table order, so column i belongs to case i.
    // Comparing the address of c with the start of the array finds the first element, which gets
    // no comma before it.
    for (const auto& c : cases)
        sql += std::string(&c == cases ? "" : ", ") + c.expression;
    // Last, a blob: not NULL, and read in none of the types.
    sql += ", CAST('text' AS BLOB SUB_TYPE TEXT) FROM RDB$DATABASE";

    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement st(*db);
    st.Prepare(tr, sql);
    st.Execute(tr);
    ASSERT_TRUE(st.Fetch());
    int column = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const int i = column++;
        EXPECT_EQ(st.IsNull(i), c.text == nullptr);
        EXPECT_EQ(st.AsString(i), c.text ? c.text : "");
        if (c.integer)
            EXPECT_EQ(st.AsInt64(i), *c.integer);
        else
            EXPECT_TRUE(Caught([&] { st.AsInt64(i); }));
        if (c.real)
            EXPECT_DOUBLE_EQ(st.AsDouble(i), *c.real);
        else
            EXPECT_TRUE(Caught([&] { st.AsDouble(i); }));
    }
    // After the loop, column equals the number of cases, which is the index of the blob appended
    // last.
    const int blob = column;
    EXPECT_FALSE(st.IsNull(blob));
    EXPECT_TRUE(Caught([&] { st.AsString(blob); }));
    EXPECT_TRUE(Caught([&] { st.AsInt64(blob); }));
    EXPECT_TRUE(Caught([&] { st.AsDouble(blob); }));
    EXPECT_TRUE(Caught([&] { st.AsString(blob + 1); })) << "past the last column";
    EXPECT_FALSE(st.Fetch());
    EXPECT_TRUE(Caught([&] { st.AsString(0); })) << "no current row after the last";
}

TEST_P(FbClientTest, TextLongerThanItsParameterIsRefusedBeforeItIsSent) {
    auto db = Attach();
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    // BARKOD1 VARCHAR(20) and RAF VARCHAR(30), both UTF8: 4 bytes a character.
    insert.Prepare(tr, "INSERT INTO ROBOT (BARKOD1, SKOD, RAF) VALUES (?, ?, ?)");
    // Every letter takes two bytes in UTF-8. With one "a" added this text has 21 characters but
    // just 41 bytes, well inside the 80 bytes of the parameter, so a check of bytes alone would
    // let it through.
    const std::string twentyTurkish = "ĞÜŞİÖÇğüşıĞÜŞİÖÇğüşı"; // 20 characters, 40 bytes
    // The other extreme: 20 characters of four bytes each fill the 80 bytes exactly and must still
    // be accepted.
    const std::string twentyEmoji = [] {
        std::string s;
        for (int i = 0; i < 20; ++i)
            s += "😀"; // 80 bytes in all
        return s;
    }();
    const struct {
        std::string value;
        bool fits;
    } cases[] = {
        {std::string(20, '8'), true}, {std::string(21, '8'), false}, {twentyTurkish, true},
        {twentyTurkish + "a", false}, {twentyEmoji, true},           {twentyEmoji + "😀", false},
    };
    int skod = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (!c.fits) {
            // The refusal happens in the setter, before anything is executed. SQL code 0 shows
            // that it comes from the wrapper and not from the server.
            const auto error = Caught([&] { insert.SetString(0, c.value); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->SqlCode(), 0);
            // The refused value leaves the statement usable: the next fitting case sets all three
            // parameters and executes it.
            continue;
        }
        insert.SetString(0, c.value);
        // Numbers the accepted rows in table order, so that the query below can return them in
        // that order with ORDER BY SKOD.
        insert.SetInt64(1, ++skod);
        insert.SetString(2, c.value);
        insert.Execute(tr);
    }
    // A CHAR parameter: the value is padded, not extended.
    TFbStatement match(*db);
    match.Prepare(tr, "SELECT COUNT(*) FROM RDB$DATABASE WHERE CAST(? AS CHAR(3)) = 'ab'");
    // Four characters do not fit CHAR(3) and are refused. The shorter "ab" is accepted on the same
    // statement afterwards and compares equal to 'ab', since trailing blanks do not count in the
    // comparison.
    EXPECT_TRUE(Caught([&] { match.SetString(0, "abcd"); }));
    match.SetString(0, "ab");
    match.Execute(tr);
    ASSERT_TRUE(match.Fetch());
    EXPECT_EQ(match.AsInt64(0), 1);
    tr.Commit();

    tr.Start();
    TFbStatement select(*db);
    select.Prepare(tr, "SELECT BARKOD1, RAF FROM ROBOT ORDER BY SKOD");
    select.Execute(tr);
    for (const auto& c : cases) {
        if (!c.fits)
            continue;
        ASSERT_TRUE(select.Fetch());
        EXPECT_EQ(select.AsString(0), c.value);
        EXPECT_EQ(select.AsString(1), c.value);
    }
    EXPECT_FALSE(select.Fetch());
}

TEST_P(FbClientTest, LooksUpProductsThroughNamedParameters) {
    auto db = Attach();
    const TPositionalSql lookup =
        PositionalParams("SELECT SKOD,BARKOD1,STOKADI FROM V_STOK WHERE BARKOD=:BARKOD");
    // Names lists the parameter names in the order of the question marks, so the index in Names is
    // the index to pass to the setters.
    ASSERT_EQ(lookup.Names, std::vector<std::string>{"BARKOD"});
    TFbTransaction tr(*db, {.ReadOnly = true});
    tr.Start();
    TFbStatement st(*db);
    st.Prepare(tr, lookup.Sql);
    ASSERT_EQ(st.ParamCount(), 1);
    // The second barcode differs from the BARKOD1 it returns: the view finds a product by another
    // of its barcodes and still reports the main one.
    const struct {
        const char* barcode;
        std::int64_t skod; // 0: not found
        const char* barkod1;
        const char* stokadi;
    } cases[] = {
        {"8699514012375", 1, "8699514012375", "PARASETAMOL 500 MG 20 TABLET"},
        {"8690546304339", 3, "8699546013111", "İBUPROFEN 400 MG 20 FİLM KAPLI TABLET"},
        {"0000000000000", 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        st.SetString(0, c.barcode);
        st.Execute(tr);
        if (c.skod == 0) {
            EXPECT_FALSE(st.Fetch());
            continue;
        }
        ASSERT_TRUE(st.Fetch());
        EXPECT_EQ(st.AsInt64(0), c.skod);
        EXPECT_EQ(st.AsString(1), c.barkod1);
        EXPECT_EQ(st.AsString(2), c.stokadi);
        // A barcode must lead to exactly one row. This fetch also runs the cursor to its end
        // before the statement is executed again.
        EXPECT_FALSE(st.Fetch());
    }
}

TEST_P(FbClientTest, StatementsPreparedOnceServeManyTransactions) {
    auto db = Attach();
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    insert.Prepare(tr, "INSERT INTO ROBOT (BARKOD1, SKOD, RAF, MIKTAR) VALUES (?, ?, 'A1', ?)");
    TFbStatement rows(*db);
    rows.Prepare(tr, "SELECT SKOD, MIKTAR FROM ROBOT ORDER BY SKOD");
    // Both statements were prepared in a transaction that ends here, before their first execution.
    // They belong to the attachment, and each Execute names the transaction it runs in.
    tr.Commit();

    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        tr.Start();
        insert.SetString(0, "869" + std::to_string(n));
        insert.SetInt64(1, n);
        // Small multiples of 1.5 are exact in binary floating point, so the values can be compared
        // below with EXPECT_EQ.
        insert.SetDouble(2, n * 1.5);
        insert.Execute(tr);
        // Runs in the transaction that did the insert, so it already sees the uncommitted row:
        // round n returns n rows.
        rows.Execute(tr);
        for (int k = 1; k <= n; ++k) {
            ASSERT_TRUE(rows.Fetch());
            EXPECT_EQ(rows.AsInt64(0), k);
            EXPECT_EQ(rows.AsDouble(1), k * 1.5);
        }
        // The cursor stays open over the commit; the server closes it.
        EXPECT_FALSE(rows.Fetch());
        // Opens the cursor a second time and leaves it open with a row fetched, so the commit
        // meets an unfinished cursor. The next round has to be able to execute the same statement
        // again.
        rows.Execute(tr);
        ASSERT_TRUE(rows.Fetch());
        tr.Commit();
        EXPECT_TRUE(insert.Prepared());
        EXPECT_TRUE(rows.Prepared());
    }
    // Counting from a second attachment shows that the five rows were really committed and not
    // just visible to their writer.
    auto other = Attach();
    EXPECT_EQ(QueryInt(*other, "SELECT COUNT(*) FROM ROBOT"), 5);
}

TEST_P(FbClientTest, ReturningGivesItsOneRowToFetch) {
    auto db = Attach();
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    insert.Prepare(tr, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (?, 'A1', ?) "
                       "RETURNING SKOD, MIKTAR * 2");
    ASSERT_EQ(insert.ColumnCount(), 2);
    TFbStatement update(*db);
    update.Prepare(tr, "UPDATE ROBOT SET MIKTAR = MIKTAR + 1 WHERE SKOD = ? RETURNING MIKTAR");

    insert.SetInt64(0, 5);
    insert.SetDouble(1, 1.25);
    insert.Execute(tr);
    // The returned row is read with Fetch like that of a query, and a second Fetch reports the
    // end, so callers need no separate path for RETURNING.
    ASSERT_TRUE(insert.Fetch());
    EXPECT_EQ(insert.AsInt64(0), 5);
    EXPECT_EQ(insert.AsDouble(1), 2.5);
    EXPECT_FALSE(insert.Fetch());

    update.SetInt64(0, 5);
    update.Execute(tr);
    ASSERT_TRUE(update.Fetch());
    // The update sees the row inserted just before in the same transaction: 1.25 + 1 gives 2.25.
    EXPECT_EQ(update.AsDouble(0), 2.25);
    EXPECT_FALSE(update.Fetch());
    // No row updated: the server still returns one, of NULLs.
    update.SetInt64(0, 6);
    update.Execute(tr);
    ASSERT_TRUE(update.Fetch());
    // A caller that wants to know whether a row was updated has to test the column for NULL,
    // because Fetch returns true in both cases.
    EXPECT_TRUE(update.IsNull(0));
    EXPECT_FALSE(update.Fetch());
}

// One EXECUTE BLOCK that writes `rows` rows of ROBOT: four '?' parameters a
// row, each row through the sub-procedure PUT (an UPDATE by SKOD and RAF, an
// INSERT when none was there), rows without SKOD skipped. Written out in the
// block itself, the statements would need more contexts than a statement may
// have (256).
std::string PutRowsBlock(int rows) {
    std::string sql = "EXECUTE BLOCK (";
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        // Row r takes parameters 4r to 4r + 3, in the order barcode, SKOD, RAF, quantity. The
        // numbered names, such as B0 and S0, let the body refer to them, and the test below
        // computes its indexes from this layout.
        sql += std::string(r ? ",\n" : "") + "B" + n + " VARCHAR(20) = ?, S" + n +
               " INTEGER = ?, R" + n + " VARCHAR(30) = ?, M" + n + " DOUBLE PRECISION = ?";
    }
    // The question marks stand in the block's header; the body uses the named variables. PUT tries
    // the UPDATE first and inserts when ROW_COUNT is 0, so a repeated pair within one block
    // overwrites the earlier row instead of adding a second.
    sql += ")\nAS\n"
           "DECLARE PROCEDURE PUT (B VARCHAR(20), S INTEGER, R VARCHAR(30), M DOUBLE PRECISION)\n"
           "AS\n"
           "BEGIN\n"
           "  UPDATE ROBOT SET BARKOD1 = :B, MIKTAR = :M WHERE SKOD = :S AND RAF = :R;\n"
           "  IF (ROW_COUNT = 0) THEN\n"
           "    INSERT INTO ROBOT (BARKOD1, SKOD, RAF, MIKTAR) VALUES (:B, :S, :R, :M);\n"
           "END\n"
           "BEGIN\n";
    // One call per row, in row order, so that of two rows with the same pair the later one wins. A
    // NULL SKOD turns its row off.
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        sql += "  IF (S" + n + " IS NOT NULL) THEN EXECUTE PROCEDURE PUT(B" + n + ", S" + n +
               ", R" + n + ", M" + n + ");\n";
    }
    return sql + "END";
}

TEST_P(FbClientTest, ExecuteBlockWith400ParametersWritesOneRowPerPair) {
    auto db = Attach();
    // A row that exists before the block runs. Row 0 of the block has the same SKOD 1000 and RAF
    // 'Ş0', so it must be updated and not inserted again.
    RunSql(*db, "INSERT INTO ROBOT (BARKOD1, SKOD, RAF, MIKTAR) VALUES ('old', 1000, 'Ş0', -1)");
    constexpr int kRows = 100;
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement block(*db);
    block.Prepare(tr, PutRowsBlock(kRows));
    ASSERT_EQ(block.ParamCount(), 4 * kRows);
    // The block returns nothing, so it has no columns and there is nothing to fetch after Execute.
    EXPECT_EQ(block.ColumnCount(), 0);

    // 60 different (SKOD, RAF) pairs, some of them twice; every ninth row has no SKOD.
    std::map<std::pair<std::int64_t, std::string>, std::pair<std::string, double>> expected;
    expected[{1000, "Ş0"}] = {"old", -1};
    // The first pass mostly inserts, and the second one finds those rows and updates them with new
    // values, in a new transaction but with the same prepared block.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < kRows; ++r) {
            const std::string barkod = "869" + std::to_string(1000000 * pass + r);
            // SKOD repeats every 30 rows and RAF every 4, so the pair repeats every 60. Rows 0 and
            // 60 both mean (1000, "Ş0"); after the second pass it holds row 60's values, barcode
            // "8691000060" and quantity 1060.5.
            const std::int64_t skod = 1000 + r % 30;
            const std::string raf = "Ş" + std::to_string(r % 4);
            const double miktar = pass * 1000 + r + 0.5;
            block.SetString(4 * r, barkod);
            block.SetString(4 * r + 2, raf);
            block.SetDouble(4 * r + 3, miktar);
            // The other three parameters are set all the same, and the row must leave no trace.
            // Row 40 is such a row and no other row below 100 has its pair (1010, "Ş0"), so that
            // pair must be absent from the result.
            if (r % 9 == 4) {
                block.SetNull(4 * r + 1);
                continue;
            }
            block.SetInt64(4 * r + 1, skod);
            // Assigning to the map overwrites an earlier entry for the same pair, which mirrors
            // what PUT does in the table.
            expected[{skod, raf}] = {barkod, miktar};
        }
        block.Execute(tr);
        tr.Commit();
        tr.Start();
    }

    TFbStatement rows(*db);
    rows.Prepare(tr, "SELECT SKOD, RAF, COUNT(*), MAX(BARKOD1), MAX(MIKTAR) FROM ROBOT "
                     "GROUP BY SKOD, RAF ORDER BY SKOD, RAF");
    rows.Execute(tr);
    std::map<std::pair<std::int64_t, std::string>, std::pair<std::string, double>> actual;
    while (rows.Fetch()) {
        // A count above 1 would mean that a pair was inserted twice. With one row in a group, MAX
        // simply returns that row's value.
        EXPECT_EQ(rows.AsInt64(2), 1) << rows.AsInt64(0) << " " << rows.AsString(1);
        actual[{rows.AsInt64(0), rows.AsString(1)}] = {rows.AsString(3), rows.AsDouble(4)};
    }
    // Comparing whole maps also catches missing and surplus pairs, not just wrong values.
    EXPECT_EQ(actual, expected);
}

// --- Transactions --------------------------------------------------------------

TEST_P(FbClientTest, CommitRetainingPublishesWorkAndKeepsTheTransaction) {
    auto db = Attach();
    auto reader = Attach();
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    insert.Prepare(tr, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (?, 'A1', 1)");
    for (int skod = 1; skod <= 3; ++skod) {
        insert.SetInt64(0, skod);
        insert.Execute(tr);
    }
    TFbStatement rows(*db);
    rows.Prepare(tr, "SELECT SKOD FROM ROBOT ORDER BY SKOD");
    // Opened before the retaining commit and read only to its first row, so that the rest of the
    // cursor can be read after it.
    rows.Execute(tr);
    ASSERT_TRUE(rows.Fetch());
    EXPECT_EQ(rows.AsInt64(0), 1);

    tr.CommitRetaining();
    EXPECT_TRUE(tr.Active());
    // QueryInt starts a new transaction on each call, so the reader sees whatever has been
    // committed by then.
    EXPECT_EQ(QueryInt(*reader, "SELECT COUNT(*) FROM ROBOT"), 3);
    // The open cursor and the prepared statement go on in the same transaction.
    ASSERT_TRUE(rows.Fetch());
    EXPECT_EQ(rows.AsInt64(0), 2);
    insert.SetInt64(0, 4);
    insert.Execute(tr);
    // Still 3: work done after the retaining commit belongs to the continuing transaction and
    // stays invisible to others until the final commit.
    EXPECT_EQ(QueryInt(*reader, "SELECT COUNT(*) FROM ROBOT"), 3);

    tr.Commit();
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(QueryInt(*reader, "SELECT COUNT(*) FROM ROBOT"), 4);
}

TEST_P(FbClientTest, ConcurrentWritersGetTransientErrorsAndSucceedOnRetry) {
    auto holder = Attach();
    auto other = Attach();
    RunSql(*holder, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (7, 'A1', 1)");

    const struct {
        const char* what;
        // Decides how the writer meets the obstacle: a lock timeout of 0 fails at once, 1 waits a
        // second first, and a snapshot fails because the row has a version newer than its view.
        TFbTransactionOptions options;
        // Work of the holder, left uncommitted (or committed) while the other writes.
        const char* held;
        // True for the snapshot case, where the conflict comes from a committed change and not
        // from a lock still held.
        bool commitHeld;
        const char* write;
        ISC_STATUS code;
    } cases[] = {
        {"row locked, no wait",
         {.LockTimeoutSeconds = 0},
         "UPDATE ROBOT SET MIKTAR = 2 WHERE SKOD = 7",
         false,
         "UPDATE ROBOT SET MIKTAR = 3 WHERE SKOD = 7",
         isc_update_conflict},
        // A record lock that times out is reported as a conflict, too.
        {"row locked, lock timeout 1 s",
         {.LockTimeoutSeconds = 1},
         "UPDATE ROBOT SET MIKTAR = 2 WHERE SKOD = 7",
         false,
         "UPDATE ROBOT SET MIKTAR = 3 WHERE SKOD = 7",
         isc_update_conflict},
        {"row changed after the snapshot",
         {.Snapshot = true},
         "UPDATE ROBOT SET MIKTAR = 2 WHERE SKOD = 7",
         true,
         "UPDATE ROBOT SET MIKTAR = 3 WHERE SKOD = 7",
         isc_update_conflict},
        {"same SKOD and RAF inserted, no wait",
         {.LockTimeoutSeconds = 0},
         "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (8, 'B2', 1)",
         false,
         "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (8, 'B2', 5)",
         isc_unique_key_violation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the row that the duplicate-key case leaves behind, so no case depends on what ran
        // before it.
        RunSql(*holder, "DELETE FROM ROBOT WHERE SKOD = 8");
        TFbTransaction writer(*other, c.options);
        writer.Start(); // a snapshot starts before the holder's change
        TFbTransaction held(*holder);
        held.Start();
        // The holder's work has to be done before the writer executes, or there would be nothing
        // to collide with.
        TFbStatement change(*holder);
        change.Prepare(held, c.held);
        change.Execute(held);
        if (c.commitHeld)
            held.Commit();

        TFbStatement write(*other);
        write.Prepare(writer, c.write);
        const TDeadline deadline(kDeadline, c.what);
        // The client reports the conflict during Execute. The statement stays prepared and is
        // executed again in the retry below.
        const auto error = Caught([&] { write.Execute(writer); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->Transient()) << error->what();
        EXPECT_TRUE(error->Has(c.code)) << error->what();
        EXPECT_FALSE(error->ConnectionLost()) << error->what();

        // Worth the retry: once the holder is done, a new transaction gets through
        // (the duplicate needs the holder's row gone, so the holder rolls back).
        writer.Rollback();
        // A holder that committed above is no longer active, and rolling it back again would be
        // refused as misuse.
        if (held.Active())
            held.Rollback();
        writer.Start();
        write.Execute(writer);
        writer.Commit();
    }
    // The writer's value 3 replaced the holder's 2, and below the quantity 5 shows that the
    // writer's row is there and not the holder's, which had 1.
    EXPECT_EQ(QueryInt(*holder, "SELECT MIKTAR FROM ROBOT WHERE SKOD = 7"), 3);
    EXPECT_EQ(QueryInt(*holder, "SELECT MIKTAR FROM ROBOT WHERE SKOD = 8"), 5);
}

TEST_P(FbClientTest, ProtectedWriteReservationSerialisesWriters) {
    auto first = Attach();
    auto second = Attach();
    // No lock timeout is given, so a transaction started with these options waits until the
    // reservation is free.
    const TFbTransactionOptions reserve{.ProtectedWrite = {"ROBOT"}};
    TFbTransaction held(*first, reserve);
    held.Start();
    // A reservation must not keep ordinary transactions of its own attachment from running
    // meanwhile.
    RunSql(*first, "SELECT 1 FROM RDB$DATABASE"); // another transaction of the same attachment
    TFbStatement insert(*first);
    insert.Prepare(held, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (1, 'A1', 1)");
    insert.Execute(held);

    // Shorter lock timeouts give up while the reservation is held.
    const struct {
        // The code differs with the timeout: no wait gives a lock conflict, and a wait that runs
        // out gives a lock timeout. Callers can treat both alike, since both count as transient.
        int timeout;
        ISC_STATUS code;
    } refusals[] = {{0, isc_lock_conflict}, {1, isc_lock_timeout}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.timeout);
        TFbTransaction late(*second,
                            {.LockTimeoutSeconds = r.timeout, .ProtectedWrite = {"ROBOT"}});
        const TDeadline deadline(kDeadline, "a reservation with a short lock timeout");
        // The table is reserved by Start itself, so the refusal comes there and not at the first
        // write. The transaction stays inactive afterwards.
        const auto error = Caught([&] { late.Start(); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->Has(r.code)) << error->what();
        EXPECT_TRUE(error->Transient()) << error->what();
        EXPECT_FALSE(error->ConnectionLost()) << error->what();
        EXPECT_FALSE(late.Active());
    }

    // Waiting for ever, the second writer starts only after the first committed.
    std::atomic<bool> committing{false};
    std::atomic<bool> starting{false};
    bool startedAfterCommit = false;
    std::optional<std::string> failure;
    std::thread writer([&] {
        // An exception that left the thread function would terminate the process, so its text is
        // kept and checked after the join.
        try {
            TFbTransaction tr(*second, reserve);
            starting = true;
            tr.Start();
            startedAfterCommit = committing;
            TFbStatement write(*second);
            write.Prepare(tr, "UPDATE ROBOT SET MIKTAR = MIKTAR + 1 WHERE SKOD = 1");
            write.Execute(tr);
            tr.Commit();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    const TDeadline deadline(kDeadline, "a waiting reservation");
    while (!starting)
        std::this_thread::sleep_for(10ms);
    // The length is not critical for a correct result: a writer that is slower than this starts
    // after the commit and still passes. The pause gives a writer that wrongly does not wait the
    // time to show it.
    std::this_thread::sleep_for(300ms); // let the writer reach its wait
    committing = true;
    held.Commit();
    // Besides waiting for the end, the join makes the thread's writes to failure and
    // startedAfterCommit visible here, so neither has to be atomic.
    writer.join();
    // The message is evaluated only when the check fails, that is, when failure holds a text, so
    // the dereference is valid.
    EXPECT_FALSE(failure) << *failure;
    EXPECT_TRUE(startedAfterCommit);
    // The inserted 1 plus the second writer's 1: it worked on the committed row and lost no
    // update.
    EXPECT_EQ(QueryInt(*first, "SELECT MIKTAR FROM ROBOT WHERE SKOD = 1"), 2);
}

// --- Lost attachments --------------------------------------------------------

TEST_P(FbClientTest, AbortEndsTheWaitingCallAndEveryLaterOne) {
    auto holder = Attach();
    auto victim = Attach();
    RunSql(*holder, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (7, 'A1', 1)");
    TFbTransaction held(*holder);
    held.Start();
    TFbStatement lock(*holder);
    lock.Prepare(held, "UPDATE ROBOT SET MIKTAR = 2 WHERE SKOD = 7");
    // Locks row 7 and keeps the lock, so that the victim's update below has something to wait for.
    lock.Execute(held);

    TFbTransaction tr(*victim); // waits for ever
    tr.Start();
    TFbStatement update(*victim);
    update.Prepare(tr, "UPDATE ROBOT SET MIKTAR = 3 WHERE SKOD = 7");
    // Prepared while the link still works, so that the later failure of Execute is due to the
    // abort and not to a missing Prepare.
    TFbStatement select(*victim);
    select.Prepare(tr, "SELECT COUNT(*) FROM ROBOT");
    // Over the network the client reads rows ahead: these are all at hand.
    TFbStatement readAhead(*victim);
    readAhead.Prepare(tr, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS");
    readAhead.Execute(tr);
    // Fetches one row so that the following ones are already in the client's buffer. Delivering
    // them after the abort would hide that the link is gone.
    ASSERT_TRUE(readAhead.Fetch());

    std::atomic<bool> started{false};
    std::optional<TFbError> waitError;
    const TDeadline deadline(kDeadline, "an aborted lock wait");
    std::thread waiter([&] {
        started = true;
        // Written by the waiter thread and read after the join below, so it needs no lock.
        waitError = Caught([&] { update.Execute(tr); });
    });
    while (!started)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms); // let the update reach the lock wait
    // Called from this thread while the other one is blocked inside the client. Returning true
    // means that the canceller reached a live attachment.
    EXPECT_TRUE(victim->Canceller()->Abort());
    waiter.join();
    ASSERT_TRUE(waitError);
    EXPECT_TRUE(waitError->ConnectionLost()) << waitError->what();
    // The call was waiting for a lock, but its failure must not look like a lock conflict: a retry
    // on this attachment cannot succeed.
    EXPECT_FALSE(waitError->Transient()) << waitError->what();

    // The order matters: execute and prepare use tr while it is still active, and the commit then
    // ends it. The last entry starts a transaction object of its own, so the refusal cannot come
    // from tr's state.
    const struct {
        const char* what;
        std::function<void()> call;
    } later[] = {
        {"fetch of a row read ahead", [&] { readAhead.Fetch(); }},
        {"execute", [&] { select.Execute(tr); }},
        {"prepare", [&] { select.Prepare(tr, "SELECT 1 FROM RDB$DATABASE"); }},
        {"commit", [&] { tr.Commit(); }},
        {"start", [&] { TFbTransaction(*victim).Start(); }},
    };
    for (const auto& c : later) {
        SCOPED_TRACE(c.what);
        const auto error = Caught(c.call);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->ConnectionLost()) << error->what();
    }
    // A commit that fails on a lost link still leaves the transaction inactive, so nothing tries
    // to end it again.
    EXPECT_FALSE(tr.Active());

    // Shared ownership keeps the canceller alive after the detach, as when another thread still
    // holds it.
    const std::shared_ptr<TFbCanceller> canceller = victim->Canceller();
    victim->Detach();
    EXPECT_FALSE(victim->Attached());
    EXPECT_FALSE(update.Prepared());
    // The canceller outlives its attachment and reaches nothing now.
    EXPECT_FALSE(canceller->Abort());
    EXPECT_FALSE(canceller->CancelCall());

    // The holder goes on; the aborted work is gone.
    held.Commit();
    // The holder's 2 and not the victim's 3, so the aborted update did not take effect.
    EXPECT_EQ(QueryInt(*Attach(), "SELECT MIKTAR FROM ROBOT WHERE SKOD = 7"), 2);
}

TEST(FbServerFaultTest, KilledServerIsALostConnectionUntilReattached) {
    const THostDatabase host(TEngine::Server);
    TFbAttachment db;
    db.Attach(host.Params());
    TFbTransaction tr(db);
    tr.Start();
    TFbStatement count(db);
    // Prepared while the server runs, so the first failure afterwards is that of using the
    // statement on a dead link.
    count.Prepare(tr, "SELECT COUNT(*) FROM STOK");

    Server().Kill();
    {
        const TDeadline deadline(kDeadline, "calls on a dead link");
        // Commit comes before start because it leaves tr inactive even though it fails. Otherwise
        // start would be refused as a second start and not as a lost connection.
        const struct {
            const char* what;
            std::function<void()> call;
        } calls[] = {
            // Over the network the client defers opening the cursor to the
            // first fetch, so that is where the dead link shows.
            {"open and fetch",
             [&] {
                 count.Execute(tr);
                 count.Fetch();
             }},
            {"commit", [&] { tr.Commit(); }},
            {"start", [&] { tr.Start(); }},
        };
        for (const auto& c : calls) {
            SCOPED_TRACE(c.what);
            const auto error = Caught(c.call);
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->ConnectionLost()) << error->what();
            EXPECT_FALSE(error->Transient()) << error->what();
        }
        EXPECT_FALSE(tr.Active());
        // Detaching from a dead server must neither throw nor hang, so it stays inside the
        // deadline's scope.
        db.Detach();
    }
    EXPECT_FALSE(db.Attached());
    EXPECT_FALSE(count.Prepared());

    Server().Start();
    db.Attach(host.Params());
    // The same transaction and statement objects go on after the new attach. The statement has to
    // be prepared again, as the detach dropped its handle.
    tr.Start();
    count.Prepare(tr, "SELECT COUNT(*) FROM STOK");
    count.Execute(tr);
    ASSERT_TRUE(count.Fetch());
    EXPECT_EQ(count.AsInt64(0), 25);
}

// A detach on a link that froze does not wait for it: the attachment aborts its
// link first, and once it is detached no other thread can reach its handle.
TEST(FbServerFaultTest, ADetachOnAFrozenLinkEndsAtOnce) {
    const std::string path = ServerDatabasePath();
    Relay relay(Server().Port());
    TFbAttachment db;
    // Connects through the relay instead of directly, so that the link can be frozen while the
    // server itself keeps running.
    db.Attach(Sysdba(relay.Host() + ":" + path));
    TFbTransaction tr(db);
    tr.Start();
    // Frozen with a transaction open, so the detach has something to end that would normally need
    // an answer from the server.
    relay.Freeze();
    const std::shared_ptr<TFbCanceller> canceller = db.Canceller();
    std::atomic<bool> detached = false;
    const TDeadline deadline(kDeadline, "a detach on a frozen link");
    std::thread detach([&] {
        db.Detach();
        detached = true;
    });
    // If the detach waited for the frozen link, this join would hang and the deadline above would
    // end the process.
    detach.join();
    EXPECT_TRUE(detached);
    EXPECT_FALSE(db.Attached());
    EXPECT_FALSE(tr.Active());
    // Taken before the detach, so it belongs to the link that is now gone and has nothing left to
    // abort.
    EXPECT_FALSE(canceller->Abort());
}

TEST(FbLifetimeTest, DetachEndsTransactionsAndStatementsMadeOnIt) {
    const THostDatabase host(TEngine::Embedded);
    auto db = Attached(host.Params());
    TFbTransaction tr(*db);
    tr.Start();
    TFbStatement insert(*db);
    insert.Prepare(tr, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (1, 'A1', 1)");
    insert.Execute(tr);

    db->Detach();
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(insert.Prepared());
    // A transaction object survives the detach but cannot start until its attachment is attached
    // again; further down the same object starts normally.
    EXPECT_TRUE(Caught([&] { tr.Start(); }));
    db->Attach(host.Params());
    EXPECT_EQ(QueryInt(*db, "SELECT COUNT(*) FROM ROBOT"), 0) << "the detach rolled back";

    tr.Start();
    insert.Prepare(tr, "INSERT INTO ROBOT (SKOD, RAF, MIKTAR) VALUES (1, 'A1', 1)");
    insert.Execute(tr);
    // Gone before its transaction and statement: both are left without handles.
    db.reset();
    // Both objects are still alive and are destroyed after the attachment, so they must not rely
    // on it any more. Using them gives a TFbError.
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(insert.Prepared());
    EXPECT_TRUE(Caught([&] { tr.Start(); }));
    EXPECT_TRUE(Caught([&] { insert.Execute(tr); }));
    // The second insert was not committed either, so destroying the attachment rolled it back just
    // as Detach did.
    EXPECT_EQ(QueryInt(*Attached(host.Params()), "SELECT COUNT(*) FROM ROBOT"), 0);
}

TEST(FbLifetimeTest, MisuseIsRefusedWithoutReachingTheClient) {
    const THostDatabase host(TEngine::Embedded);
    auto db = Attached(host.Params());
    auto other = Attached(host.Params());
    TFbTransaction tr(*db);
    TFbTransaction foreign(*other);
    // Active on purpose, so that the refusal below is about the wrong attachment and not about a
    // transaction that was not started.
    foreign.Start();
    TFbStatement st(*db);
    // The cases run in order and build on each other: the first three need tr inactive, "start
    // twice" leaves it active for the rest, and "parameter out of range" leaves st prepared for
    // the last case and for the check after the loop.
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"commit before start", [&] { tr.Commit(); }},
        {"roll back before start", [&] { tr.Rollback(); }},
        {"prepare without a transaction", [&] { st.Prepare(tr, "SELECT 1 FROM RDB$DATABASE"); }},
        {"start twice",
         [&] {
             tr.Start();
             tr.Start();
         }},
        {"transaction of another attachment",
         [&] { st.Prepare(foreign, "SELECT 1 FROM RDB$DATABASE"); }},
        {"execute before prepare", [&] { st.Execute(tr); }},
        {"parameter before prepare", [&] { st.SetInt64(0, 1); }},
        {"COMMIT as SQL", [&] { st.Prepare(tr, "COMMIT"); }},
        {"parameter out of range",
         [&] {
             // This Prepare succeeds and gives the statement one parameter, number 0. Setting
             // number 1 is what is refused.
             st.Prepare(tr, "SELECT 1 FROM RDB$DATABASE WHERE 1 = ?");
             st.SetInt64(1, 1);
         }},
        {"column before fetch", [&] { st.AsInt64(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = Caught(c.call);
        ASSERT_TRUE(error);
        // SQL code 0 and no lost connection: the wrapper refused the call itself, so a caller
        // cannot mistake misuse for a database error or a reason to reconnect.
        EXPECT_EQ(error->SqlCode(), 0) << error->what();
        EXPECT_FALSE(error->ConnectionLost());
    }
    // The statement still works after its misuse.
    st.SetInt64(0, 1);
    st.Execute(tr);
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.AsInt64(0), 1);
}

// --- Named parameters ----------------------------------------------------------

TEST(PositionalParamsTest, TurnsNamesIntoQuestionMarksOutsideQuotesAndComments) {
    const struct {
        // A colon starts a parameter just when a name follows directly: the array slice [1:2] and
        // ": A" stay as they are. Quoted texts, with doubled quotes and the Q'{...}' form, are
        // copied unchanged, and so are both kinds of comment.
        const char* sql;
        // An unclosed quote or comment runs to the end of the text, so a name inside it is not
        // replaced and the statement is passed on as it was.
        const char* positional;
        // One entry per question mark, not per distinct name: SKOD appears twice when it is used
        // twice, so a caller has to set both positions. Names may contain digits, "_" and "$", and
        // keep their case.
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT SKOD FROM V_STOK WHERE BARKOD=:BARKOD",
         "SELECT SKOD FROM V_STOK WHERE BARKOD=?",
         {"BARKOD"}},
        {"UPDATE ROBOT SET MIKTAR=:MIKTAR WHERE (SKOD=:SKOD) AND (RAF=:RAF) OR SKOD=:SKOD",
         "UPDATE ROBOT SET MIKTAR=? WHERE (SKOD=?) AND (RAF=?) OR SKOD=?",
         {"MIKTAR", "SKOD", "RAF", "SKOD"}},
        {"VALUES (:b_1,:S$2)", "VALUES (?,?)", {"b_1", "S$2"}},
        {"SELECT ':A', 'it''s :B', \"C:D\", \":E\"\":F\" FROM T WHERE X=:G",
         "SELECT ':A', 'it''s :B', \"C:D\", \":E\"\":F\" FROM T WHERE X=?",
         {"G"}},
        {"SELECT Q'{ :A }', q'!:B'!' FROM T WHERE X=:C",
         "SELECT Q'{ :A }', q'!:B'!' FROM T WHERE X=?",
         {"C"}},
        {"SELECT A -- :B\n, :C /* :D */ FROM T", "SELECT A -- :B\n, ? /* :D */ FROM T", {"C"}},
        {"SELECT ARR[1:2], : A FROM T", "SELECT ARR[1:2], : A FROM T", {}},
        {"SELECT 'open :A", "SELECT 'open :A", {}},
        {"SELECT /* open :A", "SELECT /* open :A", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const TPositionalSql result = PositionalParams(c.sql);
        EXPECT_EQ(result.Sql, c.positional);
        EXPECT_EQ(result.Names, c.names);
    }
}

} // namespace
} // namespace kovrin::test
