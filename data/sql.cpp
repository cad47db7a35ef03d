#include "data/sql.h"

#include <QUrl>

namespace kovrin {
namespace {

// The Firebird driver reports the SQL code; -902 on a statement means the
// attachment is gone (the server stopped, the network cut, the attachment shut down).
constexpr const char* LostConnectionCode = "-902";

bool IsLostConnection(const QSqlError& error) {
    return error.type() == QSqlError::ConnectionError ||
           error.nativeErrorCode() == QLatin1String(LostConnectionCode);
}

std::string ErrorText(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    return text.toStdString();
}

} // namespace

TDatabaseError::TDatabaseError(const QSqlError& error, bool local)
    : std::runtime_error(ErrorText(error)), connectionLost_(!local && IsLostConnection(error)) {}

TDatabaseError::TDatabaseError(const std::string& message, bool connectionLost)
    : std::runtime_error(message), connectionLost_(connectionLost) {}

void TSqlTransaction::StartTransaction() {
    if (active_)
        return;
    db_.Open();
    QSqlDatabase handle = db_.Handle();
    if (!handle.transaction())
        throw TDatabaseError(handle.lastError(), db_.IsSqlite());
    active_ = true;
    // The Firebird client binds a prepared statement to the transaction it was
    // prepared in; after a commit it must be prepared again. SQLite statements
    // outlive transactions, and preparing them again would cost more than the
    // statement itself.
    if (!db_.IsSqlite())
        ++db_.generation_;
}

void TSqlTransaction::Commit() {
    if (!active_)
        return;
    active_ = false;
    QSqlDatabase handle = db_.Handle();
    if (!handle.commit())
        throw TDatabaseError(handle.lastError(), db_.IsSqlite());
}

void TSqlTransaction::Rollback() {
    if (!active_)
        return;
    active_ = false;
    QSqlDatabase handle = db_.Handle();
    if (!handle.rollback())
        throw TDatabaseError(handle.lastError(), db_.IsSqlite());
}

void CommitRetained(TSqlTransaction& T) {
    T.StartTransaction();
    T.Commit();
    T.StartTransaction();
}

void RollbackRetained(TSqlTransaction& T) {
    T.StartTransaction();
    T.Rollback();
    T.StartTransaction();
}

TSqlConnection::TSqlConnection(const QString& driver, const QString& connectionName)
    : driver_(driver), connectionName_(connectionName) {
    QSqlDatabase::addDatabase(driver_, connectionName_);
}

TSqlConnection::~TSqlConnection() {
    AfterConnect = nullptr;
    AfterDisconnect = nullptr;
    Close();
    for (TSqlQuery* q : queries_)
        q->db_ = nullptr;
    queries_.clear();
    QSqlDatabase::removeDatabase(connectionName_);
}

void TSqlConnection::SetCredentials(const std::string& user, const std::string& password) {
    user_ = user;
    password_ = password;
}

QSqlDatabase TSqlConnection::Handle() const {
    return QSqlDatabase::database(connectionName_, false);
}

void TSqlConnection::Open() {
    if (connected_)
        return;
    QSqlDatabase handle = Handle();
    if (IsSqlite()) {
        // An existing store only: a missing file must fail, never be created empty.
        if (databaseName_.empty())
            throw TDatabaseError("Veritabanı dosyası belirtilmemiş", false);
        handle.setConnectOptions("QSQLITE_OPEN_URI");
        handle.setDatabaseName(QUrl::fromLocalFile(QString::fromStdString(databaseName_))
                                   .toString(QUrl::FullyEncoded) +
                               "?mode=rw");
    } else {
        handle.setDatabaseName(QString::fromStdString(databaseName_));
        handle.setUserName(QString::fromStdString(user_));
        handle.setPassword(QString::fromStdString(password_));
    }
    if (!handle.open()) {
        const QSqlError error = handle.lastError();
        handle.close();
        throw TDatabaseError(error, IsSqlite());
    }
    connected_ = true;
    ++generation_;
    if (AfterConnect)
        AfterConnect();
}

void TSqlConnection::Close() {
    for (TSqlQuery* q : queries_)
        q->Release();
    QSqlDatabase handle = Handle();
    if (transaction_.active_) {
        transaction_.active_ = false;
        handle.rollback();
    }
    handle.close();
    const bool wasConnected = std::exchange(connected_, false);
    if (wasConnected && AfterDisconnect)
        AfterDisconnect();
}

TSqlQuery::TSqlQuery(TSqlConnection* db) {
    SetDatabase(db);
}

TSqlQuery::~TSqlQuery() {
    SetDatabase(nullptr);
}

void TSqlQuery::SetDatabase(TSqlConnection* db) {
    Release();
    if (db_)
        std::erase(db_->queries_, this);
    db_ = db;
    if (db_)
        db_->queries_.push_back(this);
}

void TSqlQuery::SetSQL(const std::string& sql) {
    Close();
    if (sql != sql_) {
        sql_ = sql;
        query_.reset();
        columns_.reset();
        params_.clear();
    }
}

void TSqlQuery::SetParam(const char* name, const QVariant& value) {
    const QString key = QLatin1Char(':') + QLatin1String(name);
    for (auto& [k, v] : params_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    params_.emplace_back(key, value);
}

void TSqlQuery::Release() {
    query_.reset();
    columns_.reset();
    active_ = false;
    onRow_ = false;
}

void TSqlQuery::Run() {
    if (!db_)
        throw TDatabaseError("Sorgunun veritabanı bağlantısı yok", false);
    db_->transaction_.StartTransaction(); // opens a closed connection first
    if (!query_ || preparedFor_ != db_->generation_) {
        query_.emplace(db_->Handle());
        columns_.reset();
        query_->setForwardOnly(true);
        if (!query_->prepare(QString::fromStdString(sql_))) {
            const QSqlError error = query_->lastError();
            query_.reset();
            throw TDatabaseError(error, db_->IsSqlite());
        }
        preparedFor_ = db_->generation_;
    }
    for (const auto& [key, value] : params_)
        query_->bindValue(key, value);
    if (!query_->exec())
        throw TDatabaseError(query_->lastError(), db_->IsSqlite());
}

void TSqlQuery::Open() {
    Close();
    Run();
    active_ = true;
    onRow_ = query_->next();
    if (!onRow_ && query_->lastError().isValid())
        throw TDatabaseError(query_->lastError(), db_->IsSqlite());
}

void TSqlQuery::ExecSQL() {
    Close();
    Run();
    query_->finish();
}

void TSqlQuery::Close() {
    if (query_)
        query_->finish();
    active_ = false;
    onRow_ = false;
}

void TSqlQuery::First() {
    if (!active_ || query_->at() != 0)
        Reopen();
}

void TSqlQuery::Next() {
    if (!onRow_)
        return;
    onRow_ = query_->next();
    if (!onRow_ && query_->lastError().isValid())
        throw TDatabaseError(query_->lastError(), db_->IsSqlite());
}

void TSqlQuery::Reopen() {
    Open();
}

QVariant TSqlQuery::Field(const char* name) const {
    if (!onRow_)
        throw TDatabaseError(std::string("Kayıt yok: ") + name, false);
    if (!columns_)
        columns_ = query_->record();
    const int index = columns_->indexOf(QLatin1String(name));
    if (index < 0)
        throw TDatabaseError(std::string("Alan bulunamadı: ") + name, false);
    return query_->value(index);
}

QVariant TSqlQuery::FieldAt(int index) const {
    if (!onRow_)
        throw TDatabaseError("Kayıt yok", false);
    return query_->value(index);
}

int TSqlQuery::FieldAsInteger(const char* name) const {
    return Field(name).toInt();
}

double TSqlQuery::FieldAsFloat(const char* name) const {
    return Field(name).toDouble();
}

std::string TSqlQuery::FieldAsString(const char* name) const {
    return Field(name).toString().toStdString();
}

} // namespace kovrin
