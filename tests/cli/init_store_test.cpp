// kovrin-robot --init-store PATH, run as the real program.

#include "support/program_dir.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace {

struct Outcome {
    int exitCode;
    std::string err;
};

Outcome InitStore(const std::string& path) {
    QProcess p;
    p.start(QStringLiteral(KOVRIN_ROBOT_EXE),
            {QStringLiteral("--init-store"), QString::fromStdString(path)});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

// Answers of statements on the store at Path, one text per row with the
// columns joined by '|'.
class Store {
  public:
    explicit Store(const std::string& path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(QString::fromStdString(path));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~Store() {
        QSqlDatabase::database(name_).close();
        QSqlDatabase::removeDatabase(name_);
    }
    QStringList Rows(const QString& sql, const QList<int>& columns) const {
        QSqlQuery q(QSqlDatabase::database(name_));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (const int c : columns)
                values << q.value(c).toString();
            rows << values.join('|');
        }
        return rows;
    }

  private:
    const QString name_ = QStringLiteral("init-store-test");
};

TEST(InitStore, CreatesTheRobotTableWithItsIndexes) {
    TempProgramDir dir;
    const std::string path = dir.Path() + "VEvevDB.s3db";
    const Outcome run = InitStore(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Store store(path);
    EXPECT_EQ(store.Rows("PRAGMA table_info(ROBOT)", {1}),
              QStringList({"BARKOD1", "SKOD", "RAF", "MIKTAR", "DURUM"}));
    QStringList uniquePairs;
    for (const QString& index : store.Rows("PRAGMA index_list(ROBOT)", {1, 2})) {
        const QStringList nameUnique = index.split('|');
        if (nameUnique[1] == "1")
            uniquePairs << store.Rows("PRAGMA index_info(" + nameUnique[0] + ")", {2}).join(',');
    }
    EXPECT_EQ(uniquePairs, QStringList{"SKOD,RAF"});
    const QStringList plan =
        store.Rows("EXPLAIN QUERY PLAN SELECT * FROM ROBOT WHERE DURUM = 0", {3});
    ASSERT_EQ(plan.size(), 1);
    EXPECT_TRUE(plan[0].contains("USING INDEX") || plan[0].contains("USING COVERING INDEX"))
        << plan[0].toStdString();
    EXPECT_TRUE(store.Rows("SELECT * FROM ROBOT", {0}).isEmpty());
}

TEST(InitStore, RefusesAPathThatExistsOrCannotBeMade) {
    TempProgramDir dir;
    const std::string store = dir.Path() + "VEvevDB.s3db";
    ASSERT_EQ(InitStore(store).exitCode, 0);
    {
        Store open(store);
        open.Rows("INSERT INTO ROBOT VALUES ('8699514012375',1,'A',2,0)", {});
    }
    dir.Write("notes.txt", "raf listesi\n");

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a store with a row", store},
        {"another file", dir.Path() + "notes.txt"},
        {"a directory", dir.Path()},
        {"a missing directory", dir.Path() + "yok/VEvevDB.s3db"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = dir.Read(k.path.substr(dir.Path().size()));
        const Outcome run = InitStore(k.path);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(dir.Read(k.path.substr(dir.Path().size())), before);
    }
    EXPECT_FALSE(dir.Exists("yok"));
}

} // namespace
