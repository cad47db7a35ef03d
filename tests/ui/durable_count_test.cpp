// A count is durable before the screen shows it. The real window is killed
// with SIGKILL at random moments (a process of its own, see
// support/kill_trial.h) and started again: the shelf and RX come back as the
// screen showed them. The flash filling up or turning read-only is told at the
// scan, at the shelf write and at the close, and loses nothing counted before.
// Entries read back after a stop are checked; refused ones are kept aside.

#include "scan/scan_workflow.h"
#include "store/count_book.h"
#include "store/recovered_entry.h"
#include "store/robot_store.h"
#include "store/store_init.h"
#include "store/unsaved_rows.h"
#include "support/infobox_recorder.h"
#include "support/keys.h"
#include "support/kill_trial.h"
#include "support/robot_rows.h"
#include "support/store_holder.h"
#include "support/window_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

using namespace kovrin;
using namespace kovrin::test;

namespace {

std::string Shown(QLabel* label) {
    return label->text().toStdString();
}

// The store's message with a reason of SQLite's (a full disk shows as "database
// or disk is full" or, where the WAL's index could not grow, "disk I/O error"),
// then Then.
void ExpectStoreFailed(const std::string& text, const std::string& then = "") {
    EXPECT_EQ(text.rfind(StoreFailedMessage, 0), 0u) << text;
    EXPECT_GT(text.size(), std::string(StoreFailedMessage).size() + then.size()) << text;
    EXPECT_TRUE(text.ends_with(then)) << text;
    EXPECT_EQ(text.find("\r\n"), then.empty() ? std::string::npos : text.size() - then.size())
        << text;
}

// A program directory whose config.ini turns the catalogue off: the killed
// processes would otherwise refresh it at every start.
void NoCatalogue(TestProgram& program) {
    program.Dir.Write("config.ini",
                      program.Dir.Read("config.ini") + "[catalogue]\nmax_age_hours=0\n");
}

TEST(KilledWindow, ThreeScansKillRestartCloseCountsTheThreePackages) {
    TestProgram program;
    NoCatalogue(program);
    {
        ScanDriver driver(program.Dir.Path());
        for (const std::string code :
             {"@A-01", ParasetamolBarcode, ParasetamolBarcode, IbuprofenBarcode})
            ASSERT_TRUE(driver.Do("scan " + code));
        EXPECT_EQ(driver.State(), "A-01|1,A-01,2,8699514012375,;3,A-01,1,8699546013111,;");
        driver.Kill();
    }
    EXPECT_TRUE(LocalRows(program.StorePath()).empty());
    ScanDriver driver(program.Dir.Path());
    EXPECT_EQ(driver.State(), "A-01|1,A-01,2,8699514012375,;3,A-01,1,8699546013111,;");
    ASSERT_TRUE(driver.Do("close"));
    EXPECT_EQ(driver.Lines().back(), "closed");
    EXPECT_EQ(LocalRows(program.StorePath()),
              (std::vector{Row(1, ParasetamolBarcode, 2, "A-01", 0),
                           Row(3, IbuprofenBarcode, 1, "A-01", 0)}));
    for (const std::string& line : driver.Lines())
        EXPECT_FALSE(line.starts_with("box ")) << line;
}

// Kills during scans, plus and minus and shelf codes, at any moment of them.
// KOVRIN_KILL_TRIALS sets the number of trials (tools/soak-scan-kill.sh).
TEST(KilledWindow, AtAnyMomentRestartsAsTheScreenShowed) {
    const char* asked = std::getenv("KOVRIN_KILL_TRIALS");
    const int trials = asked ? std::atoi(asked) : 6;
    // tools/soak-power-cut.sh: each kill a power cut.
    const PowerCut cut{.On = std::getenv("KOVRIN_KILL_POWER_CUT") != nullptr};
    TestProgram program;
    NoCatalogue(program);
    std::random_device seeder;
    const unsigned seed = asked ? seeder() : 20261216u;
    std::mt19937 random(seed);
    CountModel model;
    KillTrialFigures figures;
    for (int i = 0; i < trials; ++i) {
        const std::string failure = KillTrial(program.Dir.Path(), model, random, figures, cut);
        if (!failure.empty()) {
            ++figures.Failures;
            ADD_FAILURE() << "trial " << i + 1 << " (seed " << seed << "): " << failure;
            break;
        }
    }
    const std::string failure = CloseAndCheck(program.Dir.Path(), program.StorePath(), model, cut);
    EXPECT_EQ(failure, "");
    std::printf("%s trials: %d, commands answered %d, kills during a command %d (%d of them "
                "restored as done), failures %d, seed %u\n",
                cut.On ? "power cut" : "kill", figures.Trials, figures.Commands,
                figures.KilledInFlight, figures.RestoredAfter,
                figures.Failures + (failure.empty() ? 0 : 1), seed);
}

class DurableCount : public testing::Test {
  protected:
    std::unique_ptr<TFrmMain> Start() {
        auto window = std::make_unique<TFrmMain>(home);
        window->show();
        window->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window.get());
        window->Timer1.stop();
        return window;
    }
    void UseHome(const std::string& dir) {
        home = dir;
        QDir().mkpath(QString::fromStdString(home));
        TempProgramDir::WriteFile(home + "config.ini", program.Dir.Read("config.ini") +
                                                           "[catalogue]\nmax_age_hours=0\n");
    }
    std::string Store() const { return home + LocalStoreFileName; }
    std::string Journal() const { return home + CountBookFileName; }
    std::vector<std::string> Bad() const {
        QFile file(QString::fromStdString(home + BadEntriesFileName));
        std::vector<std::string> lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().trimmed().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(line.toStdString());
        return lines;
    }

    InfoBoxRecorder boxes;
    TestProgram program{{.localStore = false}};
    std::string home;
};

class InProgramDir : public DurableCount {
  protected:
    void SetUp() override {
        UseHome(program.Dir.Path() + "robot/");
        CreateLocalStore(Store());
    }
};

// Without a close (the window's object simply goes, as in a crash that still
// ran destructors): the start restores the shelf, RX in its order and a count
// set with plus and minus.
TEST_F(InProgramDir, AStartRestoresTheShelfAndItsRows) {
    std::vector<TRxRow> shown;
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), IbuprofenBarcode);
        TypeScan(window.get(), ParasetamolBarcode);
        QTest::mouseClick(window->BArttir, Qt::LeftButton);
        QTest::mouseClick(window->BArttir, Qt::LeftButton);
        QTest::mouseClick(window->BAzalt, Qt::LeftButton);
        shown = window->RX().Rows();
    }
    EXPECT_EQ(shown,
              (std::vector{Row(3, IbuprofenBarcode, 1, "A"), Row(1, ParasetamolBarcode, 2, "A")}));
    auto window = Start();
    EXPECT_EQ(window->RX().Rows(), shown);
    EXPECT_EQ(Shown(window->LRAF), "A");
    // Goes on as if never stopped: the next shelf code writes them.
    TypeScan(window.get(), IbuprofenBarcode);
    EXPECT_EQ(Shown(window->EdMIKTAR), "2");
    TypeScan(window.get(), "@B");
    EXPECT_EQ(LocalRows(Store()), (std::vector{Row(1, ParasetamolBarcode, 2, "A", 0),
                                               Row(3, IbuprofenBarcode, 2, "A", 0)}));
    EXPECT_TRUE(window->RX().Rows().empty());
    window.reset();
    window = Start();
    EXPECT_EQ(Shown(window->LRAF), "B");
    EXPECT_TRUE(window->RX().Rows().empty());
    // A close that wrote everything leaves nothing to restore.
    EXPECT_TRUE(window->close());
    window.reset();
    window = Start();
    EXPECT_EQ(Shown(window->LRAF), "");
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
}

// Damaged entries of the journal: the good ones come back, each refused one
// is kept aside in VEvevDB.bad with its reason and leaves the journal, and the
// operator is told once.
TEST_F(InProgramDir, RefusedJournalEntriesAreKeptAsideAndTold) {
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
    }
    ExecuteLocalSql(Journal(), "INSERT INTO RX VALUES ('x','A','1',2,NULL,5,1);"
                               "INSERT INTO RX VALUES (7,'A','1',-3,NULL,6,1)");
    auto window = Start();
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 1, "A")});
    EXPECT_EQ(Shown(window->LRAF), "A");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], std::string(EntriesRefusedMessage) +
                                    " (2): VEvevDB.rx.s3db: SKOD is not a number: \"x\"");
    const std::vector<std::string> bad = Bad();
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_NE(bad[1].find("MIKTAR is not a whole number from 1 to 9999: -3"), std::string::npos);
    window.reset();
    // Gone from the journal, still in the .bad file.
    window = Start();
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(Bad().size(), 2u);
}

// A journal that is no database at all is kept aside whole, and a new one begun.
TEST_F(InProgramDir, AJournalThatIsNoDatabaseIsKeptAside) {
    TempProgramDir::WriteFile(Journal(), "bu bir veritabanı değil, ama silinmemeli\n");
    auto window = Start();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], BookSetAsideMessage);
    const QStringList aside =
        QDir(QString::fromStdString(home)).entryList({"VEvevDB.rx.s3db.*.bad"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(TempProgramDir::ReadFile(home + aside[0].toStdString()),
              "bu bir veritabanı değil, ama silinmemeli\n");
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), AmoksisilinBarcode);
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(2, AmoksisilinBarcode, 1, "A")});
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

// The file of an earlier version: good rows join RX and go at the next shelf
// code, damaged lines and rows older than a count taken since are kept aside,
// and the file goes once all of it is somewhere.
TEST_F(InProgramDir, TheUnsavedRowsFileOfAnEarlierVersionIsTakenIn) {
    {
        // A count of SKOD 3 on A written after the file.
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), IbuprofenBarcode);
        TypeScan(window.get(), IbuprofenBarcode);
        TempProgramDir::WriteFile(
            home + UnsavedRowsFileName,
            "{\"SKOD\":1,\"BARKOD1\":\"8699514012375\",\"RAF\":\"K\",\"MIKTAR\":4}\n"
            "{\"SKOD\":\"2\",\"BARKOD1\":\"8699532012746\",\"RAF\":\"K\",\"MIKTAR\":1}\n"
            "{\"SKOD\":3,\"BARKOD1\":\"8699546013111\",\"RAF\":\"A\",\"MIKTAR\":9}\n"
            "{\"SKOD\":1,\"BARKOD1\":\"8699514012375\",\"RAF\":\"K\",\"MIKTAR\":5}\n");
        QFile file(QString::fromStdString(home + UnsavedRowsFileName));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
        TypeScan(window.get(), "@B");
    }
    auto window = Start();
    // The later line of a pair is the newer one.
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 5, "K")});
    EXPECT_EQ(Shown(window->LRAF), "B");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home + UnsavedRowsFileName)));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("(2)"), std::string::npos) << boxes.Texts()[0];
    const std::vector<std::string> bad = Bad();
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_NE(bad[0].find("SKOD is not a number"), std::string::npos) << bad[0];
    EXPECT_NE(bad[1].find("a newer count of SKOD 3 on RAF A"), std::string::npos) << bad[1];
    TypeScan(window.get(), "@C");
    EXPECT_EQ(LocalRows(Store()), (std::vector{Row(1, ParasetamolBarcode, 5, "K", 0),
                                               Row(3, IbuprofenBarcode, 2, "A", 0)}));
}

// A book held by another program at the start (a backup, say, beyond the busy
// time) cannot be read: nothing is counted or written until it can, the
// operator is told, and neither a shelf code nor the close erases what it
// holds. Read at the next action once free, it goes on as before.
TEST_F(InProgramDir, ABookHeldAtTheStartLosesNothing) {
    for (const bool freeBeforeTheShelfCode : {false, true}) {
        SCOPED_TRACE(freeBeforeTheShelfCode ? "free before the shelf code" : "held to the close");
        QFile::remove(QString::fromStdString(Store()));
        CreateLocalStore(Store());
        const std::size_t told = boxes.Texts().size();
        {
            auto window = Start();
            TypeScan(window.get(), "@A");
            TypeScan(window.get(), ParasetamolBarcode);
            TypeScan(window.get(), ParasetamolBarcode);
        }
        {
            std::optional<StoreHolder> other(std::in_place, Journal(), StoreHolder::Kind::Writer);
            auto window = Start();
            ASSERT_EQ(boxes.Texts().size(), told + 1);
            EXPECT_EQ(boxes.Texts().back().rfind(std::string(BookUnreadMessage) + ": ", 0), 0u)
                << boxes.Texts().back();
            EXPECT_TRUE(window->RX().Rows().empty());
            if (freeBeforeTheShelfCode)
                other.reset();
            TypeScan(window.get(), "@B");
            if (freeBeforeTheShelfCode) {
                EXPECT_EQ(Shown(window->LRAF), "B");
                EXPECT_EQ(LocalRows(Store()), std::vector{Row(1, ParasetamolBarcode, 2, "A", 0)});
                EXPECT_EQ(boxes.Texts().size(), told + 1);
            } else {
                EXPECT_EQ(Shown(window->LRAF), "");
                EXPECT_EQ(boxes.Texts().size(), told + 2);
                EXPECT_TRUE(LocalRows(Store()).empty());
            }
            EXPECT_TRUE(window->close());
        }
        auto window = Start();
        EXPECT_TRUE(window->close());
        EXPECT_EQ(LocalRows(Store()), std::vector{Row(1, ParasetamolBarcode, 2, "A", 0)});
    }
}

// A small tmpfs as the program directory, filled up on request.
class SmallDisk : public DurableCount {
  protected:
    void SetUp() override {
        mount_ = program.Dir.Path() + "flash";
        QDir().mkpath(QString::fromStdString(mount_));
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                         << "): the disk-full cases are not run";
        mounted_ = true;
        UseHome(mount_ + "/");
        CreateLocalStore(Store());
    }
    void TearDown() override {
        if (mounted_)
            ::umount2(mount_.c_str(), MNT_DETACH);
    }
    // Fills the tmpfs to its last byte.
    void Fill() {
        const int fd = ::open((home + "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    void Free() { QFile::remove(QString::fromStdString(home + "filler")); }

    std::string mount_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, AScanThatCannotBeKeptIsToldAndNotTaken) {
    auto window = Start();
    TypeScan(window.get(), "@A");
    TypeScan(window.get(), ParasetamolBarcode);
    TypeScan(window.get(), ParasetamolBarcode);
    Fill();
    // New rows until the journal's WAL needs a page more than the disk has.
    const std::vector<TRxRow> before = window->RX().Rows();
    testing::internal::CaptureStderr();
    TypeScan(window.get(), AmoksisilinBarcode);
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    // In Turkish for the worker, no English word; SQLite's own text goes to the log.
    EXPECT_EQ(boxes.Texts()[0], std::string(CountNotSavedMessage) + ": bellek dolu");
    EXPECT_NE(logged.find("a count was not taken: database or disk is full"), std::string::npos)
        << logged;
    EXPECT_EQ(Shown(window->LBARKOD), NotCountedText);
    EXPECT_EQ(window->RX().Rows(), before);
    // Plus on a product counted before: told, and the quantity stays.
    TypeScan(window.get(), ParasetamolBarcode);
    EXPECT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(window->RX().Rows(), before);
    EXPECT_EQ(Shown(window->LBARKOD), NotCountedText);
    // The shelf write: the store cannot take the rows, the shelf stays.
    TypeScan(window.get(), "@B");
    ASSERT_EQ(boxes.Texts().size(), 3u);
    ExpectStoreFailed(boxes.Texts()[2]);
    EXPECT_EQ(Shown(window->LRAF), "A");
    // The close: the rows are in the journal; the next start goes on with them.
    EXPECT_TRUE(window->close());
    ASSERT_EQ(boxes.Texts().size(), 4u);
    ExpectStoreFailed(boxes.Texts()[3], std::string("\r\n") + RowsKeptMessage);
    window.reset();

    Free();
    window = Start();
    EXPECT_EQ(window->RX().Rows(), before);
    EXPECT_EQ(Shown(window->LRAF), "A");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(LocalRows(Store()), std::vector{Row(1, ParasetamolBarcode, 2, "A", 0)});
    EXPECT_EQ(boxes.Texts().size(), 4u);
}

// Neither the store nor the book can keep the rows at the close (the store
// held by another program, the book deleted and a directory in its place):
// the close says so and the window stays; once the store is free, the next
// close writes them. Leaving without them takes two yes answers, and the rows
// then go to standard error.
TEST_F(InProgramDir, ACloseThatCannotKeepTheRowsLetsTheOperatorStay) {
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left without them" : "stayed");
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), IbuprofenBarcode);
        StoreHolder other(Store(), StoreHolder::Kind::Writer);
        // Gone while open, and nothing can be made in its place.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(QString::fromStdString(Journal() + suffix));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Journal())));
        const std::size_t asked = boxes.Questions().size();
        boxes.Answer = [leave](const std::string&) { return leave; };
        testing::internal::CaptureStderr();
        const bool closed = window->close();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(closed, leave);
        ASSERT_EQ(boxes.Questions().size(), asked + (leave ? 2 : 1));
        const std::string& question = boxes.Questions()[asked];
        EXPECT_EQ(question.rfind(std::string(StoreFailedMessage) + "database is locked\r\n", 0), 0u)
            << question;
        EXPECT_NE(question.find(std::string(CountNotSavedMessage) + ": "), std::string::npos)
            << question;
        EXPECT_NE(question.find(LeaveWithoutRowsQuestion), std::string::npos);
        other.Release();
        ASSERT_TRUE(QDir(QString::fromStdString(Journal())).removeRecursively());
        if (leave) {
            EXPECT_EQ(boxes.Questions().back(), std::string(ConfirmLossQuestion) + "2");
            EXPECT_NE(err.find("kovrin-robot: unsaved row SKOD=1 BARKOD1=8699514012375 RAF=A "
                               "MIKTAR=1"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("SKOD=3"), std::string::npos) << err;
            continue;
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->close());
        EXPECT_EQ(LocalRows(Store()), (std::vector{Row(1, ParasetamolBarcode, 1, "A", 0),
                                                   Row(3, IbuprofenBarcode, 1, "A", 0)}));
        ExecuteLocalSql(Store(), "DELETE FROM ROBOT");
    }
}

// The disk fills after a shelf was counted: every package counted before is in
// the store once space is freed and the program starts again.
TEST_F(SmallDisk, DiskFullAfterAShelfLosesNothingCountedBefore) {
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), AmoksisilinBarcode);
        TypeScan(window.get(), AmoksisilinBarcode);
        Fill();
        TypeScan(window.get(), "@B");
        TypeScan(window.get(), IbuprofenBarcode);
        EXPECT_TRUE(window->close());
        // Told at the shelf code, at the scan (the shelf stayed A) and at the close.
        ASSERT_EQ(boxes.Texts().size(), 3u);
        ExpectStoreFailed(boxes.Texts()[0]);
        EXPECT_EQ(boxes.Texts()[1].rfind(CountNotSavedMessage, 0), 0u) << boxes.Texts()[1];
        ExpectStoreFailed(boxes.Texts()[2], std::string("\r\n") + RowsKeptMessage);
    }
    Free();
    auto window = Start();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(LocalRows(Store()), (std::vector{Row(1, ParasetamolBarcode, 1, "A", 0),
                                               Row(2, AmoksisilinBarcode, 2, "A", 0)}));
}

// The flash full at the start: whatever the start could make of the book, a
// shelf code and the close lose nothing of it, and once space is freed the
// counts reach the store.
TEST_F(SmallDisk, AFullFlashAtTheStartLosesNothing) {
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
        TypeScan(window.get(), AmoksisilinBarcode);
    }
    Fill();
    {
        auto window = Start();
        TypeScan(window.get(), "@B");
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(boxes.Texts().empty());
    }
    Free();
    auto window = Start();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(LocalRows(Store()), (std::vector{Row(1, ParasetamolBarcode, 1, "A", 0),
                                               Row(2, AmoksisilinBarcode, 1, "A", 0)}));
}

// A program directory mounted read-only: the book cannot be made ready, so
// the start and every shelf code say so, nothing is taken or written, and
// what the book held is there again once it is writable.
TEST_F(SmallDisk, AReadOnlyDirectoryCountsNothingAndLosesNothing) {
    {
        auto window = Start();
        TypeScan(window.get(), "@A");
        TypeScan(window.get(), ParasetamolBarcode);
    }
    const std::string view = program.Dir.Path() + "view";
    QDir().mkpath(QString::fromStdString(view));
    ASSERT_EQ(::mount(mount_.c_str(), view.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const std::string rw = home;
    home = view + "/";
    {
        auto window = Start();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0].rfind(std::string(BookUnreadMessage) + ": ", 0), 0u)
            << boxes.Texts()[0];
        // A shelf code is refused, and told, while the book cannot be read.
        TypeScan(window.get(), "@B");
        EXPECT_EQ(Shown(window->LRAF), "");
        // No shelf: shown, not counted.
        TypeScan(window.get(), IbuprofenBarcode);
        EXPECT_EQ(boxes.Texts().size(), 2u);
        EXPECT_TRUE(window->RX().Rows().empty());
        EXPECT_TRUE(window->close());
    }
    ::umount2(view.c_str(), MNT_DETACH);
    home = rw;
    auto window = Start();
    EXPECT_EQ(window->RX().Rows(), std::vector{Row(1, ParasetamolBarcode, 1, "A")});
    EXPECT_EQ(Shown(window->LRAF), "A");
}

} // namespace
