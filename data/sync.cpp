#include "data/sync.h"

#include "data/robot_store.h"

namespace kovrin {
namespace {

constexpr const char* UnsentSql = "SELECT * FROM ROBOT WHERE DURUM = 0";
constexpr const char* DeleteSentSql = "DELETE FROM ROBOT WHERE DURUM = 1";

} // namespace

TSync::TSync(TRobotComponents& components) : c(components) {}

void TSync::Timer1Timer() {
    if (running_)
        return;
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};

    if (!c.DB.Connected() && !Reattach()) {
        SetConGlyph(1);
        return;
    }
    SetConGlyph(0);
    // Step 5 on every path that reached step 3: QGEN goes back to the server,
    // whose version check uses it.
    const auto bindBack = [this] {
        c.QGEN.Close();
        c.QGEN.SetDatabase(&c.DB);
    };
    try {
        Transfer();
    } catch (const TDatabaseError& e) {
        bindBack();
        if (e.ConnectionLost()) {
            // The attachment is dead; a later tick attaches anew.
            c.DB.Close();
            closedByTick_ = true;
            SetConGlyph(1);
        }
        throw;
    } catch (...) {
        bindBack();
        throw;
    }
    bindBack();
    // The read of the unsent rows must not keep the store locked against other
    // writers of the file (a --sync-once beside the window) until the next write.
    CommitRetained(c.SDB.Transaction());
    lastReached_ = QDateTime::currentDateTime();
}

bool TSync::Reattach() {
    if (!closedByTick_)
        return false;
    try {
        c.DB.Open();
    } catch (const std::exception&) {
        return false;
    }
    closedByTick_ = false;
    return true;
}

void TSync::Transfer() {
    c.QGEN.Close();
    c.QGEN.SetDatabase(&c.SDB);
    c.QGEN.SetSQL(UnsentSql);
    c.QGEN.Open();
    if (!c.QGEN.Eof()) {
        const bool Ok = StoreRobotRows(c, c.DB, c.QGEN);
        if (Ok) {
            c.QGEN.Close();
            c.QGEN.SetSQL(DeleteSentSql);
            c.QGEN.ExecSQL();
            CommitRetained(c.SDB.Transaction());
        }
    }
}

int TSync::WaitingRows() {
    if (!c.SDB.Connected())
        return -1;
    try {
        TSqlQuery count(&c.SDB);
        count.SetSQL("SELECT COUNT(*) FROM ROBOT WHERE DURUM = 0");
        count.Open();
        const int rows = count.FieldAt(0).toInt();
        count.Close();
        // A read left open would keep other writers of the file waiting.
        CommitRetained(c.SDB.Transaction());
        return rows;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace kovrin
