#include "scan/karekod.h"

#include "common/infobox.h"
#include "common/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace kovrin {
namespace {

constexpr char GroupSeparator = '\x1d';

// Day number of 1 January 1970 counted from 30 December 1899.
constexpr long long UnixEpochDay = 25569;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct CivilDate {
    long long year;
    unsigned month;
    unsigned day;
};

CivilDate CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// The value of one YYMMDD pair. Only two decimal digits form a valid integer
// here: " 1", "+1", "-1", "1a" and a pair cut short by the end of the text all
// count as 0, so that a sign or a blank inside the date never yields a date.
std::uint16_t PairValue(std::string_view text, long long pos) {
    const std::string pair = Copy(text, pos, 2);
    if (pair.size() != 2 || pair[0] < '0' || pair[0] > '9' || pair[1] < '0' || pair[1] > '9')
        return 0;
    return static_cast<std::uint16_t>((pair[0] - '0') * 10 + (pair[1] - '0'));
}

} // namespace

std::string NormalizeCode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\xC4' && i + 1 < s.size() && s[i + 1] == '\xB1') {
            out += 'I';
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else {
            out += c;
        }
    }
    return out;
}

TDate EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return 0;
    return static_cast<TDate>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        UnixEpochDay);
}

std::string FormatDate(TDate date) {
    if (!std::isfinite(date) || date < EncodeDate(1, 1, 1) || date >= EncodeDate(9999, 12, 31) + 1)
        return {};
    const CivilDate c = CivilFromDays(static_cast<long long>(std::floor(date)) - UnixEpochDay);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", c.year, c.month, c.day);
    return buf;
}

namespace karekod_detail {

void ParseMiad(TMiadRec& rec, std::string_view text) {
    rec = TMiadRec{};
    rec.MiadText = std::string(text);
    std::uint16_t year = PairValue(text, 1);
    const std::uint16_t month = PairValue(text, 3);
    std::uint16_t day = PairValue(text, 5);
    // Year 00 stays 0 and so never forms a date.
    if (year > 0)
        year += 2000;
    // YYMM00 stands for the last day of the month.
    if (day == 0 && year > 2000 && month >= 1 && month <= 12)
        day = static_cast<std::uint16_t>(DaysInMonth(year, month));
    rec.Tarih = EncodeDate(year, month, day);
    rec.Gecerli = rec.Tarih > 0;
}

long long LastPos(std::string_view text, std::string_view pattern) {
    // An empty pattern occurs nowhere.
    if (pattern.empty())
        return 0;
    const auto p = text.rfind(pattern);
    return p == std::string_view::npos ? 0 : static_cast<long long>(p) + 1;
}

long long MatchAt(std::string_view text, std::string_view pattern, long long index,
                  long long offset) {
    long long pos = 0;
    if (pattern.empty() || __builtin_add_overflow(index, offset, &pos) || pos < 1 ||
        pos > static_cast<long long>(text.size()))
        return 0;
    return Copy(text, pos, static_cast<long long>(pattern.size())) == pattern ? pos : 0;
}

std::string TrailingAI(bool lotFirst) {
    return lotFirst ? "21" : "10";
}

} // namespace karekod_detail

void ParseKarekod(TBarkodRec& Rec, std::string Code, bool ShowError) {
    using namespace karekod_detail;

    // The GS that ends the first variable field; a GS at the start went with
    // the caller's trimming, and any further GS stays in the text.
    if (const auto gs = Code.find(GroupSeparator); gs != std::string::npos)
        Code.erase(gs, 1);
    Code = NormalizeCode(Code);
    Rec = TBarkodRec{};

    if (Code.size() < 17) {
        Rec.Gecerli = true;
        Rec.Barkod = Copy(Code, 1, 13);
        return;
    }
    if (Copy(Code, 1, 2) != "01") {
        if (ShowError)
            InfoBox(KarekodFormatMessage);
        return;
    }

    // The GTIN without its leading indicator digit.
    Rec.Barkod = Copy(Code, 4, 13);
    const bool lotFirst = Copy(Code, 17, 2) == "10";
    const std::string body = Copy(Code, 19, static_cast<long long>(Code.size()));
    const std::string term = TrailingAI(lotFirst);

    // The date is looked for only among the first 30 characters, up to the
    // last place where the identifier that must follow it stands.
    std::string window = Copy(body, 1, 30);
    if (const long long p = LastPos(window, term); p > 0)
        window = Copy(window, 1, p + 1);

    // "17" + YYMMDD + the trailing identifier; the first such pattern with a
    // valid date wins. A "17" that has "10" eight places on may lie inside a
    // serial number, so a later "17" of the same shape is preferred to it.
    TMiadRec candidate;
    TMiadRec accepted;
    while (window.size() > 9) {
        long long d = Pos("17", window);
        if (Copy(window, d + 8, 2) == "10") {
            const long long f = Pos("17", window, d + 10);
            if (f > 0 && Copy(window, f + 8, 2) == "10")
                d = f;
        }
        const long long a = d > 0 ? MatchAt(window, term, d, 8) : 0;
        if (a == d + 8 && !accepted.Gecerli) {
            ParseMiad(candidate, Copy(window, d + 2, 6));
            window.erase(0, static_cast<std::size_t>(d + 1));
            if (candidate.Gecerli)
                accepted = candidate;
        } else if (d == 0 && a == 0) {
            window.clear();
        } else {
            window.erase(0, static_cast<std::size_t>(std::max(d, a) + 1));
        }
    }

    if (!accepted.Gecerli) {
        if (ShowError)
            InfoBox(KarekodFormatMessage);
        return;
    }

    Rec.Gecerli = true;
    Rec.Karekod = true;
    Rec.Miad = accepted.Tarih;

    // The fields are split around the last occurrence of the whole date
    // element in the body, which may lie beyond the search window.
    const long long e = LastPos(body, "17" + accepted.MiadText + term);
    std::string first = Copy(body, 1, e - 1);
    std::string second = Copy(body, e + 10, 20);
    if (lotFirst) {
        Rec.SeriNo = std::move(second);
        Rec.PartiNo = std::move(first);
    } else {
        Rec.SeriNo = std::move(first);
        Rec.PartiNo = std::move(second);
    }
}

} // namespace kovrin
