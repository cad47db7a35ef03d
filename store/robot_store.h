#pragma once
// Writing the counted rows of RX into the local store at a shelf scan.

#include "store/mem_table.h"
#include "store/sqlite_file.h"

#include <string>
#include <vector>

namespace kovrin {

inline constexpr const char* StoreFailedMessage = "Raf Stok Kayıtları Kaydedilirken Hata Oluştu";

// The store as a whole could not take the write (missing, busy beyond the
// timeout, a failed commit): nothing of it was written.
struct TStoreError : TDatabaseError {
    using TDatabaseError::TDatabaseError;
};

// A row the store refused (a constraint, a trigger), with the store's reason.
struct TRefusedRow {
    TRxRow Row;
    std::string Reason;
};

// What a write of RX into the store did.
struct TStoreWrite {
    std::vector<std::size_t> Written; // the rows written, by their place in RX
    std::vector<TRefusedRow> Refused;
};

// Writes every row of Rows not yet written (DURUM not 1) into table ROBOT of
// the local store SDB, in one transaction with a savepoint per row: a row the
// store refuses is undone alone and holds back no other. The store missing or
// busy beyond the timeout, or the commit failing, is thrown (TStoreError)
// with nothing written.
TStoreWrite StoreRobotRows(TSqliteFile& SDB, const std::vector<TRxRow>& rows);

} // namespace kovrin
