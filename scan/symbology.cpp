#include "scan/symbology.h"

#include "common/text.h"

#include <string_view>

namespace kovrin {
namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

TSymbology KindOf(std::string_view id) {
    for (const std::string_view gs1 : {"]C1", "]d2", "]Q3", "]e0"})
        if (id == gs1)
            return TSymbology::Gs1;
    if (std::string_view("ACEFGI").find(id[1]) != std::string_view::npos)
        return TSymbology::Linear;
    return TSymbology::Other;
}

} // namespace

TScannedCode ReadSymbology(const std::string& code, const std::string& separator) {
    if (Copy(code, 1, 1) == separator || code.size() < 3 || code[0] != ']' ||
        !IsAsciiLetter(code[1]) || code[2] < '0' || code[2] > '9')
        return {{}, TSymbology::None, code};
    const std::string id = code.substr(0, 3);
    return {id, KindOf(id), Trim(std::string_view(code).substr(3))};
}

void ParseScannedCode(TBarkodRec& rec, const TScannedCode& code, bool showError) {
    if (code.Kind != TSymbology::Linear) {
        ParseKarekod(rec, code.Code, showError);
        return;
    }
    rec = {};
    rec.Barkod = Copy(code.Code, 1, 13);
    rec.Gecerli = true;
}

} // namespace kovrin
