// Feeds arbitrary bytes to the Karekod parser, silent and with messages, and
// checks that the record always lands in one of its four states.

#include "common/infobox.h"
#include "scan/karekod.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kovrin;

namespace {

int Messages = 0;

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool SameRecord(const TBarkodRec& a, const TBarkodRec& b) {
    return a.Barkod == b.Barkod && a.SeriNo == b.SeriNo && a.PartiNo == b.PartiNo &&
           a.Miad == b.Miad && a.Gecerli == b.Gecerli && a.Karekod == b.Karekod;
}

// A day number of a date in the years that a YY pair can give.
bool IsExpiryDay(TDate day) {
    return day >= EncodeDate(2001, 1, 1) && day <= EncodeDate(2099, 12, 31) &&
           day == std::floor(day);
}

void CheckParseMiad(std::string_view text) {
    TMiadRec rec;
    karekod_detail::ParseMiad(rec, text);
    Require(rec.MiadText == text, "MiadText holds the text");
    Require(rec.Gecerli == (rec.Tarih > 0), "Miad Gecerli means Tarih > 0");
    Require(!rec.Gecerli || IsExpiryDay(rec.Tarih), "a valid Miad lies in 2001..2099");
    Require(rec.Gecerli || rec.Tarih == 0, "an invalid Miad has Tarih 0");
}

void CheckRecord(const TBarkodRec& rec, const std::string& code) {
    // The text that the parser works on: first GS removed, letters normalised.
    std::string n = code;
    if (const auto gs = n.find('\x1d'); gs != std::string::npos)
        n.erase(gs, 1);
    n = NormalizeCode(n);
    Require(NormalizeCode(n) == n, "NormalizeCode is idempotent");

    if (n.size() < 17) {
        Require(rec.Barkod == n.substr(0, 13), "short code: Barkod is its first 13 bytes");
        Require(rec.Gecerli && !rec.Karekod, "short code: Gecerli, not Karekod");
        Require(rec.SeriNo.empty() && rec.PartiNo.empty() && rec.Miad == 0,
                "short code: no serial, lot or date");
        return;
    }
    if (n.compare(0, 2, "01") != 0) {
        Require(rec.Barkod.empty() && rec.SeriNo.empty() && rec.PartiNo.empty() && rec.Miad == 0,
                "no GTIN: empty record");
        Require(!rec.Gecerli && !rec.Karekod, "no GTIN: not Gecerli");
        return;
    }
    Require(rec.Barkod == n.substr(3, 13), "GTIN: Barkod is positions 4-16");
    Require(rec.Gecerli == rec.Karekod, "GTIN: Gecerli exactly when Karekod");
    if (!rec.Karekod) {
        Require(rec.SeriNo.empty() && rec.PartiNo.empty() && rec.Miad == 0,
                "no date: no serial, lot or date");
        return;
    }
    Require(IsExpiryDay(rec.Miad), "Karekod: Miad is a whole day in 2001..2099");
    const std::string_view body = std::string_view(n).substr(18);
    const bool lotFirst = n.compare(16, 2, "10") == 0;
    const std::string& first = lotFirst ? rec.PartiNo : rec.SeriNo;
    const std::string& second = lotFirst ? rec.SeriNo : rec.PartiNo;
    Require(body.substr(0, first.size()) == first, "Karekod: first field starts the body");
    Require(second.size() <= 20, "Karekod: second field at most 20 bytes");
    Require(body.find(second) != std::string_view::npos, "Karekod: second field is in the body");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetInfoBoxHandler([](const std::string&) { ++Messages; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string code(reinterpret_cast<const char*>(data), size);

    Messages = 0;
    TBarkodRec silent;
    ParseKarekod(silent, code, false);
    Require(Messages == 0, "ShowError false shows nothing");

    TBarkodRec shown;
    ParseKarekod(shown, code, true);
    Require(SameRecord(silent, shown), "ShowError does not change the record");
    Require(Messages == (shown.Gecerli ? 0 : 1), "exactly one message for a malformed code");

    CheckRecord(shown, code);
    CheckParseMiad(std::string_view(code).substr(0, 6));
    return 0;
}
