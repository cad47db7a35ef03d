// Entries read back after a stop, from the book and from the unsaved-rows
// file of earlier versions: every wrong type, and every row the row rule
// refuses, is refused with its reason; the rest comes back as it was written.

#include "store/count_book.h"
#include "store/recovered_entry.h"
#include "store/unsaved_rows.h"
#include "support/program_dir.h"
#include "support/robot_rows.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

struct TCase {
    const char* entry;  // the line of the file, or the VALUES of the journal's row
    const char* reason; // empty: taken; else a part of the reason
    TRxRow row = {};
};

const TCase UnsavedLines[] = {
    {R"({"SKOD":12,"BARKOD1":"8699514012375","RAF":"A-01","MIKTAR":3})", "",
     Row(12, "8699514012375", 3, "A-01")},
    {R"({"SKOD":2147483647,"BARKOD1":"","RAF":"Ş-25-BAYT-RAF-KODU-12345","MIKTAR":1})", "",
     Row(2147483647, "", 1, "Ş-25-BAYT-RAF-KODU-12345")},
    // The host's stock numbers may be negative: what a scan counts is read back.
    {R"({"SKOD":-4,"BARKOD1":"1","RAF":"A","MIKTAR":9999})", "", Row(-4, "1", 9999, "A")},
    {R"({"SKOD":-2147483648,"BARKOD1":"1","RAF":"A","MIKTAR":3})", "",
     Row(-2147483648, "1", 3, "A")},
    {R"({"SKOD":"12","BARKOD1":"1","RAF":"A","MIKTAR":3})", "SKOD is not a number: \"12\""},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":"3"})", "MIKTAR is not a number: \"3\""},
    {R"({"SKOD":1.5,"BARKOD1":"1","RAF":"A","MIKTAR":3})", "SKOD is not a 32-bit integer"},
    {R"({"SKOD":1e20,"BARKOD1":"1","RAF":"A","MIKTAR":3})", "SKOD is not a 32-bit integer"},
    {R"({"SKOD":0,"BARKOD1":"1","RAF":"A","MIKTAR":3})", "SKOD is 0"},
    {R"({"SKOD":2147483648,"BARKOD1":"1","RAF":"A","MIKTAR":3})", "SKOD is not a 32-bit integer"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":-1})", "MIKTAR is not a whole number"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":0})", "MIKTAR is not a whole number"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":2.5})", "MIKTAR is not a whole number"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":1e300})", "MIKTAR is not a whole number"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A"})", "MIKTAR is not a number: empty"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A-01-UZUN-RAF-KODU-26-BAYT","MIKTAR":3})",
     "RAF is longer than 25 bytes"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"","MIKTAR":3})", "RAF is empty"},
    {R"({"SKOD":12,"BARKOD1":"86995140123750","RAF":"A","MIKTAR":3})",
     "BARKOD1 is longer than 13 bytes"},
    {R"({"SKOD":12,"BARKOD1":8699514012375,"RAF":"A","MIKTAR":3})", "BARKOD1 is not text"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":["A"],"MIKTAR":3})", "RAF is not text"},
    {R"({"SKOD":12,"BARKOD1":"1","RAF":"A","MIKTAR":3)", "not JSON"},
    {R"([12,"1","A",3])", "not a JSON object"},
    {"\x01\x02 binary", "not JSON"},
};

TEST(UnsavedRowsFile, EveryLineIsCheckedWithItsReason) {
    TempProgramDir dir;
    std::string file;
    for (const TCase& c : UnsavedLines)
        file += std::string(c.entry) + "\n\n";
    dir.Write(UnsavedRowsFileName, file);
    const std::vector<TUnsavedLine> lines = ReadUnsavedRows(dir.Path() + UnsavedRowsFileName);
    ASSERT_EQ(lines.size(), std::size(UnsavedLines));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TCase& c = UnsavedLines[i];
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(lines[i].Number, static_cast<int>(2 * i + 1));
        EXPECT_EQ(lines[i].Text, c.entry);
        if (*c.reason) {
            EXPECT_FALSE(lines[i].Row);
            EXPECT_NE(lines[i].Reason.find(c.reason), std::string::npos) << lines[i].Reason;
        } else {
            ASSERT_TRUE(lines[i].Row) << lines[i].Reason;
            EXPECT_EQ(*lines[i].Row, c.row);
        }
    }
}

// Rows of the book written by other software (or by a damaged flash): SQLite
// keeps whatever type it is given. The refused ones leave RX for the .bad file.
const TCase BookRows[] = {
    {"3,'A-01','8699514012375',7,NULL,1,1700000000000", "", Row(3, "8699514012375", 7, "A-01")},
    {"4,'A-01','8699514012375',7,1,2,1700000000000", "", Row(4, "8699514012375", 7, "A-01", 1)},
    {"-5,'A-01','8699514012375',7,NULL,3,1700000000000", "", Row(-5, "8699514012375", 7, "A-01")},
    {"'x','A-01','1',7,NULL,3,1", "SKOD is not a number: \"x\""},
    {"5.5,'A-01','1',7,NULL,4,1", "SKOD is not a 32-bit integer: 5.5"},
    {"6,'A-01','1','yedi',NULL,5,1", "MIKTAR is not a number: \"yedi\""},
    {"7,'A-01','1',-2,NULL,6,1", "MIKTAR is not a whole number from 1 to 9999: -2"},
    {"8,'A-01','1',10000,NULL,7,1", "MIKTAR is not a whole number"},
    {"12,'A-01','1',2.5,NULL,7,1", "MIKTAR is not a whole number"},
    {"9,X'00FF','1',1,NULL,8,1", "RAF is not text"},
    {"10,'A-01','1',1,2,9,1", "DURUM is neither empty, 0 nor 1: 2"},
    {"11,'A-01','1',1,NULL,10,'dün'", "STAMP is not an integer"},
};

TEST(CountBookEntries, RefusedOnesLeaveRxAndWaitInTheBookUntilTheBadFileTakesThem) {
    TempProgramDir dir;
    const std::string path = dir.Path() + CountBookFileName;
    {
        TCountBook book;
        book.Configure(dir.Path(), 7);
        book.Read(1'800'000'000);
        ASSERT_TRUE(book.Loaded()) << book.UnreadReason();
    }
    for (const TCase& c : BookRows)
        ExecuteLocalSql(path, std::string("INSERT INTO RX (SKOD,RAF,BARKOD1,MIKTAR,DURUM,SEQ,"
                                          "STAMP) VALUES (") +
                                  c.entry + ")");
    ExecuteLocalSql(path, "INSERT OR REPLACE INTO STATE VALUES ('RAF', "
                          "'A-01-UZUN-RAF-KODU-26-BAYT')");
    // The .bad file cannot be written: a directory stands in its place.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.Path() + BadEntriesFileName)));
    std::vector<TRxRow> taken;
    std::vector<std::string> reasons;
    for (const TCase& c : BookRows) {
        if (*c.reason)
            reasons.push_back(c.reason);
        else
            taken.push_back(c.row);
    }
    {
        TCountBook book;
        book.Configure(dir.Path(), 7);
        const TBookRead read = book.Read(1'800'000'000);
        ASSERT_TRUE(book.Loaded()) << book.UnreadReason();
        EXPECT_EQ(book.Shelf(), "");
        EXPECT_EQ(book.RX().Rows(), taken);
        ASSERT_EQ(read.Refused.size(), reasons.size() + 1);
        EXPECT_NE(read.Refused[0].Reason.find("RAF is longer than 25 bytes"), std::string::npos);
        for (std::size_t i = 0; i < reasons.size(); ++i) {
            SCOPED_TRACE(reasons[i]);
            EXPECT_NE(read.Refused[i + 1].Reason.find(reasons[i]), std::string::npos)
                << read.Refused[i + 1].Reason;
            EXPECT_NE(read.Refused[i + 1].Text.find("\"SKOD\":"), std::string::npos);
        }
        EXPECT_EQ(read.KeptAside, 0u);
        // A count of a refused entry's pair cannot overwrite it: it left RX.
        book.Save(Row(6, "1", 1, "A-01"), std::nullopt, 1'800'000'001);
    }
    // Once the .bad file can be written, it takes them all, and they leave the book.
    ASSERT_TRUE(QDir(QString::fromStdString(dir.Path() + BadEntriesFileName)).removeRecursively());
    TCountBook book;
    book.Configure(dir.Path(), 7);
    const TBookRead read = book.Read(1'800'000'000);
    EXPECT_EQ(read.KeptAside, reasons.size() + 1);
    const QList<QByteArray> lines =
        QByteArray::fromStdString(dir.Read(BadEntriesFileName)).trimmed().split('\n');
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(reasons.size() + 1));
    EXPECT_TRUE(LocalTableText(path, "REFUSED").empty());
    EXPECT_EQ(book.Read(1'800'000'000).Refused.size(), 0u);
}

// The .bad file only grows; each line says where the entry came from and why.
TEST(BadEntries, AreAppendedAndSynced) {
    TempProgramDir dir;
    const std::string path = dir.Path() + BadEntriesFileName;
    ASSERT_TRUE(
        KeepBadEntry(path, "VEvevDB.rx.s3db", "SKOD is not a number: \"x\"", "{\"SKOD\":\"x\"}"));
    ASSERT_TRUE(KeepBadEntry(path, "VEvevDB.unsaved.jsonl line 3", "not JSON", "\x01"));
    const QList<QByteArray> lines =
        QByteArray::fromStdString(dir.Read(BadEntriesFileName)).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first.value("source").toString(), "VEvevDB.rx.s3db");
    EXPECT_EQ(first.value("reason").toString(), "SKOD is not a number: \"x\"");
    EXPECT_EQ(first.value("entry").toString(), "{\"SKOD\":\"x\"}");
    EXPECT_FALSE(first.value("time").toString().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object().value("source").toString(),
              "VEvevDB.unsaved.jsonl line 3");
    // Nowhere to write: told by the result.
    EXPECT_FALSE(KeepBadEntry(dir.Path() + "yok/" + BadEntriesFileName, "x", "y", "z"));
}

} // namespace
