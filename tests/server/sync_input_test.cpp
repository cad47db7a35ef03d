// Bad input around the synchronisation: a local store that is no store, a host
// database without the lookup view, settings files of random bytes, a huge
// scanned code. Each ends with a clear message or exit code, and no counted
// row is lost.

#include "config/log.h"
#include "config/settings.h"
#include "server/connect_server.h"
#include "store/robot_store.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/modal.h"
#include "support/robot_rows.h"
#include "support/window_fixture.h"
#include "ui/frm_ayar.h"
#include "ui/scan_memo.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

using namespace kovrin;
using namespace kovrin::test;

namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

std::string Shown(QLabel* label) {
    return label->text().toStdString();
}

// What a broken store holds: its bytes when it is no database, else its schema
// and rows (opening a database may change its journal, never its contents).
std::string Contents(const TestProgram& program) {
    const std::string bytes = program.Dir.Read("VEvevDB.s3db");
    if (bytes.rfind("SQLite format 3", 0) != 0)
        return bytes;
    std::string contents;
    ExecuteLocalStatement(program.StorePath(), "SELECT 1"); // fails on no database
    for (const char* table : {"sqlite_master", "STOK"})
        contents += LocalTableText(program.StorePath(), table);
    return contents;
}

// Each kind of broken local store: start-up says nothing; the shelf scan that
// should write the counted rows tells the operator and keeps them, and the
// shelf does not change; ticks stay silent; the contents are never touched.
TEST(BrokenLocalStore, CountedRowsStayAndTheFileIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(TestProgram&)> spoil;
    };
    const Case cases[] = {
        {"random bytes", [](TestProgram& p) { p.Dir.Write("VEvevDB.s3db", RandomBytes(8192, 7)); }},
        {"no table ROBOT",
         [](TestProgram& p) {
             ExecuteLocalSql(p.StorePath(), "DROP TABLE ROBOT; CREATE TABLE STOK (SKOD INTEGER);"
                                            "INSERT INTO STOK VALUES (7)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoBoxRecorder boxes;
        TestProgram program;
        c.spoil(program);
        const std::string before = Contents(program);
        std::unique_ptr<TFrmMain> window = program.Start();
        window->Timer1.stop();
        EXPECT_TRUE(boxes.Texts().empty());

        TypeScan(window.get(), "@A-01");
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), "@A-02");
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0].rfind(StoreFailedMessage, 0), 0u) << boxes.Texts()[0];
        EXPECT_EQ(Shown(window->LRAF), "A-01");
        ASSERT_EQ(window->RX().RecordCount(), 1u);
        const TRxRow& row = window->RX().Rows()[0];
        EXPECT_EQ(row.SKOD, 1);
        EXPECT_EQ(row.MIKTAR, 2);
        EXPECT_FALSE(row.DURUM.has_value());

        // A tick straight away and one delivered by the timer.
        ASSERT_TRUE(Tick(*window));
        window->Timer1.start(1);
        QTest::qWait(30);
        window->Timer1.stop();
        ASSERT_TRUE(Settle(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);
        EXPECT_TRUE(window->Server().Attached());
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(window->RX().RecordCount(), 1u);
        window.reset();
        EXPECT_EQ(Contents(program), before);
    }
}

TEST(BrokenHostDatabase, WithoutTheLookupViewNoProductIsFound) {
    InfoBoxRecorder boxes;
    TestProgram program;
    ExecuteSql(program.DatabasePath(), "DROP VIEW V_STOK");
    std::unique_ptr<TFrmMain> window = program.Start();
    TypeScan(window.get(), "@A-01");
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
    EXPECT_EQ(window->RX().RecordCount(), 0u);
    EXPECT_TRUE(boxes.Texts().empty());
}

// Settings files of random bytes: config.ini, which the program writes in
// UTF-8, is told as unreadable; the host's file (in its own code page) reads
// as a file without the keys, and the connection fails with its message.
// Either way the settings dialog is offered.
TEST(BrokenSettings, RandomBytesLeadToTheMessageAndTheDialog) {
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c : {Case{"config.ini", SettingsUnreadableMessage},
                          Case{"host/Config.ini", ConnectFailedMessage}}) {
        SCOPED_TRACE(c.file);
        InfoBoxRecorder boxes;
        TestProgram program;
        program.Dir.Write(c.file, RandomBytes(4096, 11));
        bool offered = false;
        WhenModal([&](QWidget* modal) {
            offered = qobject_cast<TFrmAyar*>(modal) != nullptr;
            modal->close();
        });
        TFrmMain window(program.Dir.Path());
        EXPECT_TRUE(offered);
        EXPECT_TRUE(window.TerminateRequested());
        EXPECT_EQ(boxes.Messages(), std::vector<std::string>{c.message});
    }
}

TEST(HugeScan, A100KilobyteCodeFindsNothingAndLosesNothing) {
    InfoBoxRecorder boxes;
    TestProgram program;
    std::unique_ptr<TFrmMain> window = program.Start();
    window->Timer1.stop();
    TypeScan(window.get(), "@A-01");
    TypeScan(window.get(), ParasetamolBarcode);

    // A Karekod start with 100 KB after it: the bulk through the key handler,
    // the end as real key events.
    const std::string code = "0108699514012375" + std::string(100 * 1024, '7');
    for (std::size_t i = 0; i + 10 < code.size(); ++i) {
        std::string key(1, code[i]);
        window->FormKeyPress(window->Memo1, key);
    }
    TypeScan(window.get(), code.substr(code.size() - 10));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{KarekodFormatMessage});
    EXPECT_EQ(Shown(window->LBARKOD), "ÜRÜN BULUNAMADI");
    EXPECT_EQ(window->Memo1->Text(), "");
    EXPECT_EQ(Shown(window->LRAF), "A-01");

    TypeScan(window.get(), "@A-02");
    const std::vector<TRxRow> local = LocalRows(program.StorePath());
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].SKOD, 1);
    EXPECT_EQ(local[0].RAF, "A-01");
    EXPECT_EQ(local[0].MIKTAR, 1);
}

// kovrin-robot --sync-once from a copy of the program in the program directory.
int SyncOnce(const TestProgram& program, std::string* output) {
    const QString exe = QString::fromStdString(program.Dir.Path() + "kovrin-robot");
    if (!QFile::exists(exe) && !QFile::copy(QStringLiteral(KOVRIN_ROBOT_EXE), exe))
        ADD_FAILURE() << "cannot copy the program";
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(exe, {QStringLiteral("--sync-once")});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "--sync-once hangs";
        return -1;
    }
    *output = process.readAll().toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(SyncOnceExit, TellsWhetherEverythingArrived) {
    const std::string rows = "INSERT INTO ROBOT VALUES ('8699514012375',1,'A',4,0);"
                             "INSERT INTO ROBOT VALUES ('8699532012746',2,'A',1,0);"
                             "INSERT INTO ROBOT VALUES ('8699546013111',3,'A',7,0);";
    struct Case {
        const char* name;
        std::function<void(TestProgram&)> prepare;
        int exit;
        std::size_t serverRows;
        std::size_t localRows;
    };
    const Case cases[] = {
        {"all sent", [](TestProgram&) {}, 0, 3, 0},
        {"nothing to send",
         [](TestProgram& p) { ExecuteLocalSql(p.StorePath(), "DELETE FROM ROBOT"); }, 0, 0, 0},
        {"a row refused",
         [](TestProgram& p) {
             ExecuteSql(p.DatabasePath(),
                        "CREATE EXCEPTION E_ROBOT 'ROBOT satırı reddedildi';"
                        "SET TERM ^;"
                        "CREATE TRIGGER T_ROBOT_REFUSE FOR ROBOT BEFORE INSERT AS "
                        "BEGIN IF (NEW.SKOD = 2) THEN EXCEPTION E_ROBOT; END^"
                        "SET TERM ;^");
         },
         1, 2, 1},
        {"no config.ini",
         [](TestProgram& p) { QFile::remove(QString::fromStdString(p.Dir.Path() + "config.ini")); },
         2, 0, 3},
        // The tools hold the settings to the window's rules.
        {"an empty separator", [](TestProgram& p) { p.WriteConfig(p.HostDir(), ""); }, 2, 0, 3},
        {"config.ini of random bytes",
         [](TestProgram& p) { p.Dir.Write("config.ini", RandomBytes(4096, 3)); }, 2, 0, 3},
        {"Config.ini of random bytes",
         [](TestProgram& p) { p.Dir.Write("host/Config.ini", RandomBytes(4096, 5)); }, 2, 0, 3},
        {"old database version",
         [](TestProgram& p) { ExecuteSql(p.DatabasePath(), "SET GENERATOR DBVERSIYON TO 14999"); },
         2, 0, 3},
        {"no local store",
         [](TestProgram& p) { QFile::remove(QString::fromStdString(p.StorePath())); }, 2, 0, 0},
        {"local store of random bytes",
         [](TestProgram& p) { p.Dir.Write("VEvevDB.s3db", RandomBytes(8192, 9)); }, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProgram program;
        ExecuteLocalSql(program.StorePath(), rows);
        c.prepare(program);
        const std::string store = program.Dir.Read("VEvevDB.s3db");
        std::string output;
        EXPECT_EQ(SyncOnce(program, &output), c.exit) << output;
        EXPECT_EQ(ServerRows(program.DatabasePath()).size(), c.serverRows);
        if (c.exit == 2) {
            EXPECT_EQ(program.Dir.Read("VEvevDB.s3db"), store);
        } else {
            EXPECT_EQ(LocalRows(program.StorePath()).size(), c.localRows);
        }
        if (c.exit == 1) {
            EXPECT_NE(
                output.find("kovrin-robot: the server refused the row of product 2, shelf A: "),
                std::string::npos)
                << output;
            EXPECT_NE(output.find("ROBOT satırı reddedildi"), std::string::npos) << output;
            EXPECT_NE(output.find("kovrin-robot: 1 row waits for the next pass\n"),
                      std::string::npos)
                << output;
        }
        // The command line speaks in lines of its own, never in the window's
        // boxes, and support finds each of them in the log too.
        QString text = QString::fromStdString(output);
        const std::string log = program.Dir.Read(LogFileName);
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            EXPECT_TRUE(line.startsWith("kovrin-robot: ")) << line.toStdString();
            EXPECT_NE(log.find(line.mid(14).toStdString()), std::string::npos)
                << line.toStdString() << "\n"
                << log;
        }
    }
}

} // namespace
