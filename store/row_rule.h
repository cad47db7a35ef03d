#pragma once
// The one rule of a counted row, applied where a row is made (a scan, a plus
// or minus) and where one is read back (the book after a stop, an old
// unsaved-rows file): what a scan could count is never refused later.

#include "store/mem_table.h"

#include <string>

namespace kovrin {

// Empty when Row may be counted; else why not. SKOD any non-zero 32-bit
// integer (the host's stock numbers may be negative), MIKTAR a whole number
// 1..9999, RAF 1..25 bytes, BARKOD1 at most 13 bytes.
std::string RowProblem(const TRxRow& row);

} // namespace kovrin
