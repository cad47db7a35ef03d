#pragma once
// Earlier versions kept the counted rows that could not be written into the
// local store at a close in a file beside it, one JSON object a line. Such a
// file is read once at start and taken into the RX journal; nothing writes it
// any more.

#include "store/mem_table.h"

#include <optional>
#include <string>
#include <vector>

namespace kovrin {

inline constexpr const char* UnsavedRowsFileName = "VEvevDB.unsaved.jsonl";

// One non-empty line of the file, checked: the row, or why it is refused.
struct TUnsavedLine {
    int Number = 0;
    std::string Text;
    std::optional<TRxRow> Row;
    std::string Reason;
};

// The lines of the file at Path, oldest first; none when there is no file.
// A file that is there but cannot be read is thrown (TDatabaseError).
std::vector<TUnsavedLine> ReadUnsavedRows(const std::string& path);

} // namespace kovrin
