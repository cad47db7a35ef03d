#pragma once
// Writing counted rows into a ROBOT table: from RX into the local store at a
// shelf scan, and from the local store into the server at a synchronisation tick.

#include "data/components.h"

namespace kovrin {

inline constexpr const char* StoreFailedMessage = "Raf Stok Kayıtları Kaydedilirken Hata Oluştu";

// Writes every row of Source not yet carried on into table ROBOT of Target, one
// commit per row, and marks it in Source. True when every row was written; false
// after a row's database error, which the operator has been told of. Other
// errors (a closed or lost connection, a failed commit) are thrown.
bool StoreRobotRows(TRobotComponents& c, TSqlConnection& Target, TDataset& Source);

// Removes the rows marked as written from RX.
void PurgeStoredRX(TMemDataset& RX);

} // namespace kovrin
