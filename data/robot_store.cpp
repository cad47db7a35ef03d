/*
 * Carries counted rows into a ROBOT table one at a time: look the row up, update or insert it,
 * commit, then mark it in the source. The same loop serves two directions, told apart by whether
 * the source is RX. Because the target's commit comes before the mark, an interruption between the
 * two leaves the row unmarked, and the next pass finds it by its key and updates it instead of
 * inserting it twice. PurgeStoredRX then clears the marked rows out of RX.
 */
#include "data/robot_store.h"

#include "common/infobox.h"

#include <QString>
#include <cstdio>
#include <set>
#include <utility>

namespace kovrin {
namespace {

// SKOD and RAF together are the key of a row in all these statements. An update replaces the
// amount and does not add to it: 5 stored and 8 counted gives 8.
constexpr const char* LookupSql = "SELECT BARKOD1,SKOD,RAF,MIKTAR FROM ROBOT\n"
                                  "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
constexpr const char* UpdateSql =
    "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
// Into the local store: a row already sent but not yet deleted there carries
// a new count now, which must reach the server too.
constexpr const char* UpdateLocalSql = "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR,DURUM = 0 "
                                       "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
constexpr const char* InsertLocalSql =
    "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR,0)";
constexpr const char* InsertSql =
    "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR) VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR)";
constexpr const char* MarkSql = "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR,DURUM = 1 "
                                "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";

QVariant Text(const std::string& s) {
    return QString::fromStdString(s);
}

void SetRowParams(TSqlQuery& q, const TDataset& row) {
    q.SetParam("SKOD", row.FieldAsInteger("SKOD"));
    q.SetParam("RAF", Text(row.FieldAsString("RAF")));
    q.SetParam("BARKOD1", Text(row.FieldAsString("BARKOD1")));
    q.SetParam("MIKTAR", row.FieldAsFloat("MIKTAR"));
}

} // namespace

bool StoreRobotRows(TRobotComponents& c, TSqlConnection& Target, TDataset& Source) {
    const bool fromRX = &Source == &c.RX;
    c.QROBOT.SetDatabase(&Target);
    c.QROBOT.SetSQL(LookupSql);
    c.QINS.SetDatabase(&Target);
    // The mark must be written through the connection the source was read from, which only a query
    // can name; any other dataset except RX is refused before anything is written.
    TSqlQuery* sourceQuery = fromRX ? nullptr : dynamic_cast<TSqlQuery*>(&Source);
    if (!fromRX) {
        if (!sourceQuery)
            throw TDatabaseError("Kaynak bir sorgu değil", false);
        c.QGEN2.SetDatabase(sourceQuery->Database());
        c.QGEN2.SetSQL(MarkSql);
    }
    TSqlTransaction& targetTr = Target.Transaction();
    // Ends earlier work on the target, so that the rollback of a failing row undoes that row
    // alone.
    CommitRetained(targetTr);

    // Pairs sent in this call. The source returns a sent row again only when the
    // marking statement could not match it (a file changed by other software):
    // it is passed over, so that it is neither sent for ever nor blocks the rest.
    std::set<std::pair<int, std::string>> sent;
    std::set<std::pair<int, std::string>> unmarked;

    Source.First();
    while (!Source.Eof()) {
        // Rows marked by an earlier call that was cut short are not written again.
        if (fromRX && Source.FieldAsInteger("DURUM") == 1) {
            Source.Next();
            continue;
        }
        std::pair<int, std::string> pair{Source.FieldAsInteger("SKOD"),
                                         Source.FieldAsString("RAF")};
        if (!fromRX && sent.contains(pair)) {
            // The insert succeeds once per pair, so the message comes once per call however often
            // the row returns.
            if (unmarked.insert(pair).second)
                std::fprintf(stderr,
                             "kovrin-robot: local row SKOD=%d RAF=%s could not be marked as "
                             "sent; it is kept and sent again at a later pass\n",
                             pair.first, pair.second.c_str());
            Source.Next();
            continue;
        }
        c.QROBOT.Close();
        c.QROBOT.SetParam("SKOD", Source.FieldAsInteger("SKOD"));
        c.QROBOT.SetParam("RAF", Text(Source.FieldAsString("RAF")));
        c.QROBOT.Open();
        // The query stands at its end right after opening when the target has no row for the pair.
        const bool found = !c.QROBOT.Eof();
        c.QROBOT.Close();
        try {
            c.QINS.Close();
            c.QINS.SetSQL(fromRX ? (found ? UpdateLocalSql : InsertLocalSql)
                                 : (found ? UpdateSql : InsertSql));
            SetRowParams(c.QINS, Source);
            c.QINS.ExecSQL();
        } catch (const TDatabaseError& e) {
            // A lost connection is no fault of this row: it goes to the caller.
            if (e.ConnectionLost())
                throw;
            // Rows committed before this one stay in the target and stay marked; this one keeps
            // its old mark and is tried again by the next call.
            RollbackRetained(targetTr);
            InfoBox(std::string(StoreFailedMessage) + e.what());
            return false;
        }
        CommitRetained(targetTr);

        if (fromRX) {
            // A changed copy is posted back over the same row; the cursor does not move until
            // Next.
            TRxRow row = c.RX.Current();
            row.DURUM = 1;
            c.RX.Post(std::move(row));
            Source.Next();
            continue;
        }
        c.QGEN2.Close();
        SetRowParams(c.QGEN2, Source);
        c.QGEN2.ExecSQL();
        // The source has its own transaction, apart from the target's, so the mark needs its own
        // commit.
        CommitRetained(sourceQuery->Database()->Transaction());
        sent.insert(std::move(pair));
        // The source is read afresh instead of stepped, so marked rows fall out of it and the loop
        // ends when none is left.
        Source.Reopen();
    }
    return true;
}

void PurgeStoredRX(TMemDataset& RX) {
    RX.First();
    while (!RX.Eof()) {
        if (RX.FieldAsInteger("DURUM") == 1) {
            RX.Delete();
            // After a deletion the scan starts over, so no row is skipped. With marks 1, 0, 1 the
            // first row goes, the second is passed, the third goes, and the last scan meets only
            // the unmarked row.
            RX.First();
        } else {
            RX.Next();
        }
    }
    RX.Reopen();
}

} // namespace kovrin
