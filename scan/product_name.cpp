#include "scan/product_name.h"

#include "common/text.h"

namespace kovrin {
namespace {

// A blank as Trim has it: a space or any other character up to 32.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}

// Where a line taken from the start of Rest ends: at most Limit bytes, at a
// letter boundary, and not inside a word when the line has a blank to end at.
std::size_t LineEnd(std::string_view rest, std::size_t limit) {
    const std::size_t cut = Utf8Boundary(rest, limit);
    const bool insideWord =
        cut > 0 && cut < rest.size() && !IsBlank(rest[cut]) && !IsBlank(rest[cut - 1]);
    if (!insideWord)
        return cut;
    for (std::size_t blank = cut - 1; blank > 0; --blank)
        if (IsBlank(rest[blank]))
            return blank;
    return cut;
}

} // namespace

std::array<std::string, 3> ProductNameLines(std::string_view name) {
    std::array<std::string, 3> lines;
    std::size_t pos = SkipBlanks(name, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view rest = name.substr(pos);
        const std::size_t end = LineEnd(rest, NameLineBytes[i]);
        lines[i] = Trim(rest.substr(0, end));
        pos = SkipBlanks(name, pos + end);
    }
    if (pos < name.size())
        lines.back() += NameEllipsis;
    return lines;
}

} // namespace kovrin
