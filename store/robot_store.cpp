#include "store/robot_store.h"

namespace kovrin {
namespace {

constexpr const char* LookupSql = "SELECT BARKOD1,SKOD,RAF,MIKTAR FROM ROBOT\n"
                                  "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
// A row already sent but not yet deleted carries a new count now, which must
// reach the server too: the update makes it unsent again.
constexpr const char* UpdateSql = "UPDATE ROBOT SET BARKOD1=:BARKOD1,MIKTAR=:MIKTAR,DURUM = 0 "
                                  "WHERE (SKOD=:SKOD) AND (RAF=:RAF)";
constexpr const char* InsertSql =
    "INSERT INTO ROBOT (BARKOD1,SKOD,RAF,MIKTAR,DURUM) VALUES (:BARKOD1,:SKOD,:RAF,:MIKTAR,0)";

} // namespace

TStoreWrite StoreRobotRows(TSqliteFile& SDB, const std::vector<TRxRow>& rows) try {
    TStatement QROBOT(SDB, LookupSql);
    TStatement update(SDB, UpdateSql);
    TStatement insert(SDB, InsertSql);
    TStoreWrite result;
    TWriteTransaction transaction(SDB);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TRxRow& row = rows[i];
        if (row.DURUM.value_or(0) == 1)
            continue;
        QROBOT.Bind("SKOD", row.SKOD).Bind("RAF", SqlText(row.RAF)).Exec();
        const bool found = QROBOT.Next();
        QROBOT.Finish();
        TStatement& QINS = found ? update : insert;
        SDB.Exec("SAVEPOINT ROBOT_ROW");
        try {
            QINS.Bind("SKOD", row.SKOD)
                .Bind("RAF", SqlText(row.RAF))
                .Bind("BARKOD1", SqlText(row.BARKOD1))
                .Bind("MIKTAR", row.MIKTAR)
                .Exec();
            result.Written.push_back(i);
        } catch (const TDatabaseError& e) {
            SDB.Exec("ROLLBACK TO ROBOT_ROW");
            result.Refused.push_back({row, e.what()});
        }
        SDB.Exec("RELEASE ROBOT_ROW");
    }
    // A write is taken as a whole or not at all: the caller marks rows only
    // once they are committed.
    transaction.Commit();
    return result;
} catch (const TStoreError&) {
    throw;
} catch (const TDatabaseError& e) {
    throw TStoreError(e.what());
}

} // namespace kovrin
