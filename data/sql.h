#pragma once
// A thin layer over Qt Sql in the roles the rest of the program expects: a
// connection with its default transaction that can commit while staying active,
// and queries with SQL text and named parameters that open a closed connection
// first and can be rebound to another connection. Failures are thrown as
// TDatabaseError, so callers decide where a failure stops.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovrin {

// An error reported by a database engine (or its client library).
class TDatabaseError : public std::runtime_error {
  public:
    // Local says the error came from a local file (SQLite), which has no link to lose.
    TDatabaseError(const QSqlError& error, bool local);
    TDatabaseError(const std::string& message, bool connectionLost);
    // The link to the database server is gone (server stopped, network cut,
    // attachment shut down): not a fault of the row being written.
    bool ConnectionLost() const { return connectionLost_; }

  private:
    bool connectionLost_ = false;
};

// Rows read one after another; the counted rows in memory and an open query both are.
class TDataset {
  public:
    virtual ~TDataset() = default;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // Closes and opens again, re-reading the rows and standing on the first.
    virtual void Reopen() = 0;
    virtual int FieldAsInteger(const char* name) const = 0;
    virtual double FieldAsFloat(const char* name) const = 0;
    virtual std::string FieldAsString(const char* name) const = 0;
};

class TSqlConnection;
class TSqlQuery;

class TSqlTransaction {
  public:
    explicit TSqlTransaction(TSqlConnection& db) : db_(db) {}
    // Starting a transaction opens a closed connection first.
    void StartTransaction();
    void Commit();
    void Rollback();

  private:
    friend class TSqlConnection;
    TSqlConnection& db_;
    bool active_ = false;
};

// Commits (or undoes) the work so far and leaves the transaction active.
void CommitRetained(TSqlTransaction& T);
void RollbackRetained(TSqlTransaction& T);

class TSqlConnection {
  public:
    // Driver is a Qt driver name ("QIBASE", "QSQLITE"); ConnectionName is unique per process.
    TSqlConnection(const QString& driver, const QString& connectionName);
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    void SetDatabaseName(const std::string& name) { databaseName_ = name; }
    const std::string& DatabaseName() const { return databaseName_; }
    void SetCredentials(const std::string& user, const std::string& password);

    bool Connected() const { return connected_; }
    // Opening an open connection does nothing. Throws TDatabaseError on failure.
    void Open();
    // Forced close: the transaction ends without commit and every query on the
    // connection is closed.
    void Close();

    TSqlTransaction& Transaction() { return transaction_; }
    QSqlDatabase Handle() const;
    bool IsSqlite() const { return driver_ == "QSQLITE"; }

    std::function<void()> AfterConnect;
    std::function<void()> AfterDisconnect;

  private:
    friend class TSqlQuery;
    friend class TSqlTransaction;
    QString driver_;
    QString connectionName_;
    std::string databaseName_;
    std::string user_;
    std::string password_;
    bool connected_ = false;
    // Increases at every open and, on Firebird, at every transaction start: the
    // statements prepared before are stale then.
    unsigned long long generation_ = 0;
    TSqlTransaction transaction_{*this};
    std::vector<TSqlQuery*> queries_;
};

class TSqlQuery : public TDataset {
  public:
    explicit TSqlQuery(TSqlConnection* db = nullptr);
    ~TSqlQuery() override;
    TSqlQuery(const TSqlQuery&) = delete;
    TSqlQuery& operator=(const TSqlQuery&) = delete;

    // Closes the query and binds it to Db and Db's default transaction.
    void SetDatabase(TSqlConnection* db);
    TSqlConnection* Database() const { return db_; }
    void SetSQL(const std::string& sql);
    void SetParam(const char* name, const QVariant& value);

    // Runs a statement that returns rows and stands on the first of them.
    void Open();
    // Runs a statement that returns none.
    void ExecSQL();
    void Close();

    void First() override;
    void Next() override;
    bool Eof() const override { return !onRow_; }
    void Reopen() override;
    int FieldAsInteger(const char* name) const override;
    double FieldAsFloat(const char* name) const override;
    std::string FieldAsString(const char* name) const override;
    QVariant Field(const char* name) const;
    QVariant FieldAt(int index) const;

  private:
    friend class TSqlConnection;
    void Run();
    void Release();
    TSqlConnection* db_ = nullptr;
    std::string sql_;
    std::vector<std::pair<QString, QVariant>> params_;
    std::optional<QSqlQuery> query_;
    // The columns of the prepared statement, read once: building the record
    // anew for every field read cost more than the read itself.
    mutable std::optional<QSqlRecord> columns_;
    unsigned long long preparedFor_ = 0;
    bool active_ = false;
    bool onRow_ = false;
};

} // namespace kovrin
