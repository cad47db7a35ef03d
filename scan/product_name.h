#pragma once
// The product name over the main window's three lines of 20, 20 and 10 bytes
// (UTF-8, a two-byte letter never split). A line that would end inside a word
// ends at its last blank instead, so "PARASETAMOL 500 MG 20 TABLET" does not
// read "... MG 2" / "0 TABLET"; a word longer than a line is cut at the limit.
// A name that does not fit ends in "…", drawn after the third line's 10 bytes:
// it takes no letter of the name, and the label has the room for it. Display
// only: the name in the database is never changed.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kovrin {

inline constexpr std::array<std::size_t, 3> NameLineBytes = {20, 20, 10};
inline constexpr const char* NameEllipsis = "…";

std::array<std::string, 3> ProductNameLines(std::string_view name);

} // namespace kovrin
