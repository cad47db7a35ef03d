// RowsAffected is asked of the engine only when called, after ExecSQL left the
// statement unfinished; the writes and commits around it must work as before.
// Both engines: a local store (SQLite) and an embedded host database (Firebird).

#include "data/sql.h"
#include "data/store_init.h"
#include "support/firebird.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kovrin;

namespace {

constexpr const char* Insert =
    "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES ('8699514012375',:SKOD,'A1',1)";
constexpr const char* Update = "UPDATE ROBOT SET MIKTAR = MIKTAR + 1 WHERE RAF = 'A1'";

struct TEngine {
    const char* Name;
    QString Driver;
};

void PrintTo(const TEngine& engine, std::ostream* os) {
    *os << engine.Name;
}

class RowsAffected : public testing::TestWithParam<TEngine> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (GetParam().Driver == "QSQLITE") {
            path = dir.filePath("VEvevDB.s3db").toStdString();
            CreateLocalStore(path);
        } else {
            path = test::CreateHostDatabase(dir.filePath("DATA.FDB").toStdString());
            db.SetCredentials(test::kSysdbaUser, test::SysdbaPassword());
        }
        db.SetDatabaseName(path);
    }

    QTemporaryDir dir;
    std::string path;
    TSqlConnection db{GetParam().Driver, QStringLiteral("rows-affected-test")};
};

TEST_P(RowsAffected, CountsTheLastWriteUntilTheQueryIsClosed) {
    TSqlQuery q(&db);
    q.SetSQL(Insert);
    for (int skod : {1, 2}) {
        q.SetParam("SKOD", skod);
        q.ExecSQL();
        EXPECT_EQ(q.RowsAffected(), 1);
        // A commit between the write and the question, as the row writer does it.
        CommitRetained(db.Transaction());
        EXPECT_EQ(q.RowsAffected(), 1);
    }
    q.SetSQL(Update);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);
    q.Close();
    EXPECT_EQ(q.RowsAffected(), -1);

    TSqlQuery count(&db);
    count.SetSQL("SELECT SUM(MIKTAR) FROM ROBOT");
    count.Open();
    EXPECT_EQ(count.FieldAt(0).toInt(), 4);
    count.Close();
    CommitRetained(db.Transaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, RowsAffected,
                         testing::Values(TEngine{"LocalStore", "QSQLITE"},
                                         TEngine{"HostDatabase", "QIBASE"}),
                         [](const testing::TestParamInfo<TEngine>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
