#include "support/robot_rows.h"

#include "support/firebird.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace kovrin::test {
namespace {

constexpr const char* SelectRows = "SELECT BARKOD1, SKOD, RAF, MIKTAR, DURUM FROM ROBOT "
                                   "ORDER BY SKOD, RAF";

std::vector<TRxRow> ReadRows(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(SelectRows))
        throw std::runtime_error("reading ROBOT: " + q.lastError().text().toStdString());
    std::vector<TRxRow> rows;
    while (q.next()) {
        TRxRow row;
        row.BARKOD1 = q.value(0).toString().toStdString();
        row.SKOD = q.value(1).toInt();
        row.RAF = q.value(2).toString().toStdString();
        row.MIKTAR = q.value(3).toDouble();
        if (!q.value(4).isNull())
            row.DURUM = static_cast<std::int16_t>(q.value(4).toInt());
        rows.push_back(row);
    }
    return rows;
}

template <typename Work> auto WithLocal(const std::string& path, Work work) {
    const QString name = QStringLiteral("test-local-rows");
    struct Remove {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{name};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open())
        throw std::runtime_error("opening " + path + ": " + db.lastError().text().toStdString());
    auto result = work(db);
    db.close();
    db = QSqlDatabase();
    return result;
}

} // namespace

std::vector<TRxRow> LocalRows(const std::string& path) {
    return WithLocal(path, [](QSqlDatabase& db) { return ReadRows(db); });
}

std::vector<TRxRow> ServerRows(const std::string& dbName) {
    FirebirdConnection connection(dbName);
    if (!connection.Open())
        throw std::runtime_error("opening " + dbName + ": " +
                                 connection.Db().lastError().text().toStdString());
    return ReadRows(connection.Db());
}

void ExecuteLocalSql(const std::string& path, const std::string& sql) {
    WithLocal(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        for (const QString& statement : QString::fromStdString(sql).split(';')) {
            if (statement.trimmed().isEmpty())
                continue;
            if (!q.exec(statement))
                throw std::runtime_error("local SQL: " + q.lastError().text().toStdString());
        }
        return 0;
    });
}

void ExecuteLocalStatement(const std::string& path, const std::string& sql) {
    WithLocal(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromStdString(sql)))
            throw std::runtime_error("local SQL: " + q.lastError().text().toStdString());
        return 0;
    });
}

std::string LocalTableText(const std::string& path, const std::string& table) {
    return WithLocal(path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromStdString("SELECT * FROM " + table)))
            throw std::runtime_error("local SQL: " + q.lastError().text().toStdString());
        std::string text;
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                text += q.value(i).toString().toStdString() + "|";
            text += "\n";
        }
        return text;
    });
}

} // namespace kovrin::test
