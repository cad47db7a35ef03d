#pragma once
// Reading table ROBOT of a local store or a host database from a test, beside
// the program's own connections.

#include "data/mem_table.h"

#include <string>
#include <vector>

namespace kovrin::test {

// Rows of ROBOT in the SQLite file at Path, ordered by SKOD and RAF; DURUM
// empty where the column is NULL.
std::vector<TRxRow> LocalRows(const std::string& path);
// Rows of ROBOT in the Firebird database DbName, ordered by SKOD and RAF.
std::vector<TRxRow> ServerRows(const std::string& dbName);
// Runs SQL statements (separated by ';') on the SQLite file at Path.
void ExecuteLocalSql(const std::string& path, const std::string& sql);

} // namespace kovrin::test
