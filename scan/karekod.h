#pragma once
// Parsing of scanned product codes: short linear codes and the GS1 "Karekod"
// element strings in the layouts 01-21-17-10 and 01-10-17-21.

#include <string>
#include <string_view>

namespace kovrin {

// Whole days since 30 December 1899, 0 when there is no date.
using TDate = double;

struct TMiadRec {
    std::string MiadText; // YYMMDD as scanned
    TDate Tarih = 0;
    bool Gecerli = false;
};

struct TBarkodRec {
    std::string Barkod;
    std::string SeriNo;
    std::string PartiNo;
    TDate Miad = 0;
    bool Gecerli = false;
    bool Karekod = false;
};

// The message shown for a malformed Karekod when ShowError is true.
inline constexpr const char* KarekodFormatMessage = "Girilen Karekod Uygun Formatta Değil";

void ParseKarekod(TBarkodRec& Rec, std::string Code, bool ShowError);

// ASCII a-z upper-cased and every dotless "ı" (C4 B1) replaced by "I".
std::string NormalizeCode(std::string_view s);

// Day number of a calendar date, 0 when the date is invalid.
TDate EncodeDate(int year, int month, int day);
// Calendar date of a day number as "YYYY-MM-DD".
std::string FormatDate(TDate date);

// The parser's own steps, exposed for tests.
namespace karekod_detail {
void ParseMiad(TMiadRec& rec, std::string_view text);
long long LastPos(std::string_view text, std::string_view pattern);
long long MatchAt(std::string_view text, std::string_view pattern, long long index,
                  long long offset);
std::string TrailingAI(bool lotFirst);
} // namespace karekod_detail

} // namespace kovrin
