#pragma once
// Counted rows read back from a file after a stop (the RX journal, or the
// unsaved-rows file an earlier version wrote at a close) are checked before
// they are trusted: a value of the wrong type or out of range refuses the
// entry with the reason, and a refused entry is kept aside, never dropped.

#include "store/mem_table.h"

#include <QVariant>
#include <optional>
#include <string>

namespace kovrin {

// The file beside the store where refused entries are kept, one JSON object a
// line; the program only appends to it.
inline constexpr const char* BadEntriesFileName = "VEvevDB.bad";

// An entry's fields as the file holds them, types included.
struct TRawEntry {
    QVariant SKOD, BARKOD1, MIKTAR, RAF, DURUM;
};

// The row, or why the entry is refused: a value of the wrong type, or a row
// the row rule (store/row_rule.h) refuses; DURUM neither empty, 0 nor 1.
struct TCheckedEntry {
    std::optional<TRxRow> Row;
    std::string Reason;
};
TCheckedEntry CheckEntry(const TRawEntry& entry);

// Appends one refused entry to the file at Path and syncs it: where it came
// from, why it was refused and its text as read. False when that failed.
bool KeepBadEntry(const std::string& path, const std::string& source, const std::string& reason,
                  const std::string& text);

} // namespace kovrin
