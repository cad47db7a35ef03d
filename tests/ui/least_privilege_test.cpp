// The whole flow as the account of docs/robot-account.sql, which holds only the
// rights given there, against the Firebird network server: the start (attach
// and version), a scan looked up on the server, the sync into ROBOT, and a
// catalogue refresh.

#include "config/log.h"
#include "server/catalogue.h"
#include "support/firebird.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/program_run.h"
#include "support/robot_rows.h"
#include "support/settings_dialog.h"
#include "support/window_fixture.h"
#include "ui/frm_ayar.h"
#include "ui/frm_main.h"

#include <QLabel>
#include <QProcessEnvironment>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace kovrin;
using namespace kovrin::test;

namespace {

constexpr const char* Password = "Sayim-7291";

// The account script as an admin runs it, with the test's password.
std::string AccountScript() {
    std::ifstream in(std::string(KOVRIN_SOURCE_DIR) + "/docs/robot-account.sql");
    std::stringstream text;
    text << in.rdbuf();
    std::string sql = text.str();
    const std::string placeholder = "'change-me'";
    const std::size_t at = sql.find(placeholder);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        sql.replace(at, placeholder.size(), std::string("'") + Password + "'");
    return sql;
}

int RunTool(const TestProgram& program, const char* tool, std::string& err) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KOVRIN_DIR", "KOVRIN_DB_USER", "KOVRIN_DB_PASSWORD"})
        env.remove(QString::fromLatin1(name));
    const TProgramRun run = RunToEnd(
        {QString::fromLatin1(tool), "--dir", QString::fromStdString(program.Dir.Path())}, env);
    err = run.Err;
    return run.ExitCode;
}

TEST(LeastPrivilege, TheDocumentedGrantsAreEnoughForTheWholeFlow) {
    unsetenv("KOVRIN_DB_USER");
    unsetenv("KOVRIN_DB_PASSWORD");
    FirebirdServer server;
    server.Start();
    const std::string file = ServerDatabasePath();
    const std::string database = server.DatabaseName(file);
    ExecuteSql(database, AccountScript());

    InfoBoxRecorder boxes;
    TestProgram program;
    program.WriteHostConfig(file.substr(0, file.rfind('/') + 1), "2", server.Host());
    program.Dir.Write("config.ini", "[config]\nprgyol=" + program.HostDir() +
                                        "\nbayrac=@\n[server]\nuser=SAYIM\npassword=" + Password +
                                        "\n");

    {
        SettingsDialogAnswer answer([](TFrmAyar& dialog) { PressEscape(dialog); });
        std::unique_ptr<TFrmMain> window = program.Start();
        ASSERT_FALSE(answer.Shown()) << testing::PrintToString(boxes.Texts());
        ASSERT_TRUE(Settle(*window));
        EXPECT_EQ(window->ConGlyph(), TConGlyph::Connected);

        TypeScan(window.get(), "@A-01");
        TypeScan(window.get(), IbuprofenBarcode);
        ASSERT_TRUE(Settle(*window));
        EXPECT_EQ(window->LBARKOD->text().toStdString(), IbuprofenBarcode);
        EXPECT_EQ(window->Screen().LSTOKADITag, 3);
        // The next shelf puts the count into the store; the tick carries it.
        TypeScan(window.get(), "@B-01");
        ASSERT_TRUE(Tick(*window));
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    }
    EXPECT_EQ(ServerRows(database), std::vector<TRxRow>{Row(3, IbuprofenBarcode, 1, "A-01")});

    // The tools, as the same account: the row again (an update), the catalogue.
    std::string err;
    ExecuteLocalSql(program.StorePath(), "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) "
                                         "VALUES ('8699546013111',3,'A-01',5,0)");
    EXPECT_EQ(RunTool(program, "--sync-once", err), 0) << err;
    EXPECT_EQ(ServerRows(database), std::vector<TRxRow>{Row(3, IbuprofenBarcode, 5, "A-01")});
    EXPECT_EQ(RunTool(program, "--refresh-catalogue", err), 0) << err;
    EXPECT_EQ(ReadCatalogueInfo(program.Dir.Path() + CatalogueFileName).Products, 25);
    const std::string log = program.Dir.Read(LogFileName);
    EXPECT_EQ(log.find("no permission"), std::string::npos) << log;
}

} // namespace
