// The host databases that tests build: schema, demo data, version, and the
// SQL helper, checked through the QIBASE driver on embedded databases.
#include "support/firebird.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace kovrin::test {
namespace {

constexpr const char* kLookup = "SELECT SKOD,BARKOD1,STOKADI FROM V_STOK\nWHERE BARKOD=:BARKOD";

struct Product {
    int skod;
    std::string barkod1;
    std::string stokadi;
};

std::optional<Product> Lookup(QSqlDatabase& db, const std::string& barcode) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(kLookup)) << q.lastError().text().toStdString();
    q.bindValue(":BARKOD", QString::fromStdString(barcode));
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    if (!q.next())
        return std::nullopt;
    return Product{q.value(0).toInt(), q.value(1).toString().toStdString(),
                   q.value(2).toString().toUtf8().toStdString()};
}

int ScalarInt(QSqlDatabase& db, const char* sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.next());
    return q.value(0).toInt();
}

class HostDatabaseTest : public testing::Test {
  protected:
    std::string PathOf(const char* name) { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(HostDatabaseTest, FindsDemoProductsByAnyBarcodeWithUtf8Names) {
    const std::string path = CreateHostDatabase(PathOf("DATA.FDB"));
    FirebirdConnection conn(path);
    ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();

    const struct {
        const char* barcode;
        std::optional<Product> expected;
    } cases[] = {
        {"8699514012375", Product{1, "8699514012375", "PARASETAMOL 500 MG 20 TABLET"}},
        // A further barcode gives the product with its main barcode.
        {"8690546304339", Product{3, "8699546013111", "İBUPROFEN 400 MG 20 FİLM KAPLI TABLET"}},
        {"8699717013483",
         Product{4, "8699717013483", "AMOKSİSİLİN + KLAVULANİK ASİT 1000 MG 14 FİLM KAPLI TABLET"}},
        {"8699514621256",
         Product{25, "8699514021254", "SODYUM KLORÜR %0,9 500 ML İNFÜZYONLUK ÇÖZELTİ"}},
        {"8699514012376", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        const auto found = Lookup(conn.Db(), c.barcode);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->skod, c.expected->skod);
            EXPECT_EQ(found->barkod1, c.expected->barkod1);
            EXPECT_EQ(found->stokadi, c.expected->stokadi);
        }
    }
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 15000);
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT COUNT(*) FROM STOK"), 25);
    // The driver attaches with the UTF8 connection character set (id 4).
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              4);
}

TEST_F(HostDatabaseTest, DemoBarcodesAreValidTurkishEan13) {
    const std::string path = CreateHostDatabase(PathOf("DATA.FDB"));
    FirebirdConnection conn(path);
    ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();
    QSqlQuery q(conn.Db());
    ASSERT_TRUE(q.exec("SELECT BARKOD FROM STOKBARKOD UNION SELECT BARKOD1 FROM STOK"));
    int count = 0;
    while (q.next()) {
        const std::string code = q.value(0).toString().toStdString();
        SCOPED_TRACE(code);
        ++count;
        ASSERT_EQ(code.size(), 13u);
        EXPECT_EQ(code.substr(0, 3), "869");
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += (code[i] - '0') * (i % 2 ? 3 : 1);
        EXPECT_EQ(code[12] - '0', (10 - sum % 10) % 10);
    }
    EXPECT_GE(count, 50);
}

TEST_F(HostDatabaseTest, VersionAndEmptyStockAreChosenPerDatabase) {
    const std::string path = CreateHostDatabase(PathOf("OLD.FDB"), 14999, false);
    FirebirdConnection conn(path);
    ASSERT_TRUE(conn.Open()) << conn.Db().lastError().text().toStdString();
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 14999);
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT COUNT(*) FROM V_STOK"), 0);

    EXPECT_THROW(CreateHostDatabase(path), std::runtime_error);
}

TEST_F(HostDatabaseTest, CopiesAreIndependentAndExecuteSqlChangesOne) {
    const std::string a = CreateHostDatabase(PathOf("A.FDB"));
    const std::string b = CreateHostDatabase(PathOf("B.FDB"));

    ExecuteSql(a, "DROP VIEW V_STOK;\nSET GENERATOR DBVERSIYON TO 15500");

    FirebirdConnection connA(a), connB(b);
    ASSERT_TRUE(connA.Open() && connB.Open());
    EXPECT_EQ(ScalarInt(connA.Db(), "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 15500);
    QSqlQuery lookup(connA.Db());
    EXPECT_FALSE(lookup.prepare(kLookup));
    EXPECT_TRUE(Lookup(connB.Db(), "8699514012375").has_value());
    EXPECT_EQ(ScalarInt(connB.Db(), "SELECT GEN_ID(DBVERSIYON,0) FROM RDB$DATABASE"), 15000);
}

TEST_F(HostDatabaseTest, ExecuteSqlReportsTheFailingStatement) {
    const std::string path = CreateHostDatabase(PathOf("DATA.FDB"));
    try {
        ExecuteSql(path, "SELECT * FROM NO_SUCH_TABLE");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    }
}

TEST_F(HostDatabaseTest, RobotAllowsOneRowPerProductAndShelf) {
    const std::string path = CreateHostDatabase(PathOf("DATA.FDB"));
    ExecuteSql(path,
               "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES ('8699514012375',1,'A1',3);"
               "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES ('8699514012375',1,'A2',1)");
    FirebirdConnection conn(path);
    ASSERT_TRUE(conn.Open());

    QSqlQuery insert(conn.Db());
    ASSERT_TRUE(insert.prepare(
        "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR)"));
    insert.bindValue(":BARKOD1", "8699514012375");
    insert.bindValue(":SKOD", 1);
    insert.bindValue(":RAF", "A1");
    insert.bindValue(":MIKTAR", 5.0);
    ASSERT_FALSE(insert.exec());
    // Firebird's SQL code for a unique or primary key violation.
    EXPECT_EQ(insert.lastError().nativeErrorCode(), "-803");

    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT COUNT(*) FROM ROBOT"), 2);
    EXPECT_EQ(ScalarInt(conn.Db(), "SELECT COUNT(*) FROM ROBOT WHERE DURUM IS NULL"), 2);
}

} // namespace
} // namespace kovrin::test
