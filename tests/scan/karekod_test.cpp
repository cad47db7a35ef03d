/*
 * Checks how the text of a scanned code becomes a TBarkodRec with barcode, serial, lot and expiry
 * date, and when the format message is shown. A table of ParseCase rows feeds one parameterised
 * test, which parses each code once silently and once with messages while an InfoBoxRecorder
 * listens. Further tests take the steps beneath on their own: letter folding, day numbers, the
 * expiry text and the position searches. The last test goes through ReadSymbology first and hands
 * its result to ParseScannedCode, so that the scanner's identifier decides how the rest is read.
 */
#include "common/infobox.h"
#include "common/text.h"
#include "scan/karekod.h"
#include "scan/symbology.h"
#include "support/infobox_recorder.h"

#include <array>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kovrin;

namespace {

// The GS1 group separator, which ends a field of variable length. These strings must stay above
// ParseCases, whose initialisers read them: objects in one source file are initialised in order of
// definition.
const std::string GS = "\x1d";
// Sixteen characters long, so a single further character brings a code to the 17 bytes at which it
// is no longer taken as a short one.
const std::string Gtin = "0100123456789012"; // AI 01 with its 14 digits
// The GTIN without its first digit: 00123456789012 becomes these thirteen.
const std::string Barkod = "0123456789012";
// Two bytes in UTF-8 that fold to the single byte I, so folding also shortens the code by one.
const std::string DotlessI = "\xC4\xB1";

// Collects the message boxes shown while it lives, then puts the previous handler back.
struct ParseCase {
    // Also becomes part of the GoogleTest name, so it must be unique in the table and free of
    // spaces and punctuation.
    const char* name;
    std::string code;
    std::string barkod;
    std::string seriNo;
    std::string partiNo;
    const char* miad; // YYYY-MM-DD, or null for no date
    // A short code is gecerli without being a karekod; a row with malformed set has both flags
    // false.
    bool gecerli;
    bool karekod;
    bool malformed; // reported with the message box when ShowError is true
};

// Test listings name a case by its name, not by its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// The four record states.
ParseCase Short(const char* name, std::string code, std::string barkod) {
    // The barcode of a short code is its first 13 bytes at most: 1234567890123456 gives
    // 1234567890123.
    return {name, std::move(code), std::move(barkod), "", "", nullptr, true, false, false};
}
ParseCase Parsed(const char* name, std::string code, std::string seriNo, std::string partiNo,
                 const char* miad) {
    // Expects the fixed Barkod, so the code has to carry Gtin. A row with another GTIN must be
    // written out in full, as GtinNotChecked is.
    return {name, std::move(code), Barkod, std::move(seriNo), std::move(partiNo), miad, true, true,
            false};
}
ParseCase NotGtin(const char* name, std::string code) {
    // Without the leading 01 nothing is taken from the code, so even the barcode is expected
    // empty.
    return {name, std::move(code), "", "", "", nullptr, false, false, true};
}
ParseCase NoDate(const char* name, std::string code, std::string barkod = Barkod) {
    // The barcode is kept although the record is invalid, while serial and lot stay empty even if
    // the code holds them.
    return {name, std::move(code), std::move(barkod), "", "", nullptr, false, false, true};
}

// Serial first: 01 GTIN 21 serial GS 17 date 10 lot.
std::string SerialFirst(const std::string& serial, const std::string& date,
                        const std::string& lot) {
    // The serial needs GS after it because its length varies. The date is a fixed six digits, so
    // the lot's 10 can follow it directly.
    return Gtin + "21" + serial + GS + "17" + date + "10" + lot;
}

// Lengths count after clean-up: DotlessIFoldedBeforeLength has 17 raw bytes but 16 once folded, so
// it is short. Only the first GS is removed, which is why a leading one leaves the real separator
// inside the serial. In InvalidPatternThenValid the serial contains 17, 999999 and 10, but month
// 99 rules that out and the search goes on to 270400. A first field may have 20 characters; with
// 21 no date is found, whereas a second field is cut to 20.
const ParseCase ParseCases[] = {
    // Worked examples.
    Parsed("SerialFirst", SerialFirst("SN0001", "270400", "LOT7"), "SN0001", "LOT7", "2027-04-30"),
    Parsed("LotFirst", Gtin + "10L123" + GS + "17261231" + "21XYZ9", "XYZ9", "L123", "2026-12-31"),
    Parsed("SerialHolds17And10", SerialFirst("17ABCDEF10", "250101", "LOT"), "17ABCDEF10", "LOT",
           "2025-01-01"),
    Short("LinearEan13", "1234567890128", "1234567890128"),

    // Short codes: fewer than 17 bytes after the GS is removed and the dotless i folded.
    Short("Empty", "", ""),
    Short("Sixteen", "1234567890123456", "1234567890123"),
    Short("ShortLowerCase", "abc123", "ABC123"),
    Short("ShortOtherLettersKept", "\xC4\xB0i\xC5\x9F", "\xC4\xB0I\xC5\x9F"),
    Short("GsRemovedBeforeLength", "12345678" + GS + "12345678", "1234567812345"),
    Short("DotlessIFoldedBeforeLength", "0100123456789" + DotlessI + "12", "0100123456789"),

    // 17 bytes or more without the GTIN identifier.
    NotGtin("SeventeenLinear", "12345678901234567"),
    NotGtin("LongLinear", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"),

    // GTIN identifier but no usable expiry date.
    NoDate("SeventeenWithGtin", Gtin + "2"),
    NoDate("Year00", SerialFirst("SN1", "000101", "L")),
    NoDate("Month00", SerialFirst("SN1", "270001", "L")),
    NoDate("Month13", SerialFirst("SN1", "271301", "L")),
    NoDate("Day32", SerialFirst("SN1", "270132", "L")),
    NoDate("NoLeapDay2029", SerialFirst("SN1", "290229", "L")),
    NoDate("SignInDate", SerialFirst("SN1", "27+401", "L")),
    NoDate("DateFirst", Gtin + "17270400" + "21SN" + GS + "10LOT"),
    NoDate("LotFirstWithSerialAIMissing", Gtin + "10L123" + GS + "17261231" + "10XYZ9"),
    NoDate("FirstFieldOf21PushesDateOut", SerialFirst("ABCDEFGHIJKLMNOPQRSTU", "270400", "L")),

    // Expiry dates.
    Parsed("LastDayOfLeapFebruary", SerialFirst("SN1", "240200", "L"), "SN1", "L", "2024-02-29"),
    Parsed("LastDayOfFebruary", SerialFirst("SN1", "250200", "L"), "SN1", "L", "2025-02-28"),
    Parsed("LeapDay", SerialFirst("SN1", "280229", "L"), "SN1", "L", "2028-02-29"),
    Parsed("InvalidPatternThenValid", SerialFirst("1799999910Z17Z", "270400", "LOT"),
           "1799999910Z17Z", "LOT", "2027-04-30"),

    // Texts of the fields.
    Parsed("LowerCaseUpperCased", SerialFirst("sn0001", "270400", "lot7"), "SN0001", "LOT7",
           "2027-04-30"),
    Parsed("DotlessIBecomesI", SerialFirst(DotlessI + "d1", "270400", "l" + DotlessI), "ID1", "LI",
           "2027-04-30"),
    Parsed("SecondGsKeptInLot", SerialFirst("SN", "270400", "LO" + GS + "T"), "SN", "LO" + GS + "T",
           "2027-04-30"),
    Parsed("LeadingGsRemovedInsteadOfSeparator", GS + SerialFirst("SN", "270400", "L"), "SN" + GS,
           "L", "2027-04-30"),
    Parsed("SecondFieldCutTo20", SerialFirst("SN", "270400", "ABCDEFGHIJKLMNOPQRSTUVWXY"), "SN",
           "ABCDEFGHIJKLMNOPQRST", "2027-04-30"),
    Parsed("FirstFieldOf20", SerialFirst("ABCDEFGHIJKLMNOPQRST", "270400", "L"),
           "ABCDEFGHIJKLMNOPQRST", "L", "2027-04-30"),
    Parsed("NoGsAfterFirstField", Gtin + "21SN00011727040010LOT7", "SN0001", "LOT7", "2027-04-30"),
    Parsed("OtherAIAfterGtinReadAsSerial", Gtin + "11ABC" + GS + "17270400" + "10L", "ABC", "L",
           "2027-04-30"),
    // The GTIN's digits are not checked.
    {"GtinNotChecked", "01abcdefghijklmn21SN" + GS + "1727040010L", "BCDEFGHIJKLMN", "SN", "L",
     "2027-04-30", true, true, false},
    Parsed("EmptyFields", Gtin + "21" + GS + "17270400" + "10", "", "", "2027-04-30"),
    // The fields are split at the last occurrence of the date element, so when
    // the lot repeats it the serial runs up to the repeat.
    Parsed("DateElementRepeatedInLot", SerialFirst("SN", "270400", "X1727040010Y"), "SN1727040010X",
           "Y", "2027-04-30"),
};

class KarekodParse : public testing::TestWithParam<ParseCase> {};

// Shared by the silent and the message pass, which must give the same record.
void ExpectRecord(const TBarkodRec& rec, const ParseCase& c) {
    EXPECT_EQ(rec.Barkod, c.barkod);
    EXPECT_EQ(rec.SeriNo, c.seriNo);
    EXPECT_EQ(rec.PartiNo, c.partiNo);
    if (c.miad) {
        // Compared as text so that a failure shows a readable date; a day number out of range
        // formats as an empty string and fails too.
        EXPECT_EQ(FormatDate(rec.Miad), c.miad);
        // The expiry is a whole day number, with no fraction for a time of day.
        EXPECT_EQ(rec.Miad, std::floor(rec.Miad));
    } else {
        // Zero means no date here. It has to be compared as a number, since FormatDate(0) gives
        // 1899-12-30 and not an empty text.
        EXPECT_EQ(rec.Miad, 0);
    }
    EXPECT_EQ(rec.Gecerli, c.gecerli);
    EXPECT_EQ(rec.Karekod, c.karekod);
}

TEST_P(KarekodParse, RecordAndMessage) {
    const ParseCase& c = GetParam();
    // Made before the first parse, so that a box wrongly shown by the silent pass is caught as
    // well.
    InfoBoxRecorder boxes;

    // The silent pass comes first because the recorder keeps adding up: the later check for
    // exactly one message relies on this pass having left none.
    TBarkodRec silent;
    ParseKarekod(silent, c.code, false);
    ExpectRecord(silent, c);
    EXPECT_TRUE(boxes.Texts().empty());

    TBarkodRec shown;
    ParseKarekod(shown, c.code, true);
    ExpectRecord(shown, c);
    // The whole list is compared, so a message shown twice fails just as a missing one does.
    if (c.malformed)
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{KarekodFormatMessage});
    else
        EXPECT_TRUE(boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, KarekodParse, testing::ValuesIn(ParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KarekodParseRecord, EarlierContentIsReset) {
    TBarkodRec rec;
    ParseKarekod(rec, SerialFirst("SN0001", "270400", "LOT7"), false);
    ASSERT_TRUE(rec.Karekod);

    // Month 13 makes the second code invalid, and the same record is reused on purpose: serial,
    // lot, date and both flags of the first parse must be gone, while the barcode is read again
    // from the GTIN.
    ParseKarekod(rec, SerialFirst("SN0001", "271301", "LOT7"), false);
    EXPECT_EQ(rec.Barkod, Barkod);
    EXPECT_EQ(rec.SeriNo, "");
    EXPECT_EQ(rec.PartiNo, "");
    EXPECT_EQ(rec.Miad, 0);
    EXPECT_FALSE(rec.Gecerli);
    EXPECT_FALSE(rec.Karekod);
}

TEST(KarekodParseRecord, MessageText) {
    // C4 9F is ğ in UTF-8. The escape ends there only because the next letter, i, is not a hex
    // digit.
    const std::string expected = "Girilen Karekod Uygun Formatta De\xC4\x9Fil";
    EXPECT_EQ(std::string(KarekodFormatMessage), expected);
}

TEST(KarekodNormalize, AsciiLettersAndDotlessI) {
    // One literal is split after B1 because the b that follows is a hex digit and would be read
    // into the escape. In C4 C4 B1 B1 only the middle pair is a dotless i, so the stray bytes
    // around it stay. The row with a NUL gives its length, since the text would otherwise end at
    // the NUL.
    const struct {
        std::string in, out;
    } cases[] = {
        {"abcXYZ09az{`@[", "ABCXYZ09AZ{`@["},
        {"\xC4\xB1", "I"},
        {"a\xC4\xB1"
         "b\xC4\xB1",
         "AIBI"},
        {"\xC4\xB0", "\xC4\xB0"},                                 // dotted capital I stays
        {"\xC3\xA7\xC5\x9F\xC4\x9F", "\xC3\xA7\xC5\x9F\xC4\x9F"}, // other letters stay
        {"\xC4", "\xC4"},
        {"\xC4\xC4\xB1\xB1", "\xC4I\xB1"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeCode(c.in), c.out) << c.in;
}

TEST(KarekodDates, EncodeKnownDays) {
    // Day numbers count from 1899-12-30 as day 0, so earlier dates are negative and 1900-01-01 is
    // 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    // Impossible dates give 0, the same value as day 0 itself, so a caller can't tell the two
    // apart by the result. 2100 is no leap year, being divisible by 100 but not by 400; years
    // outside 1 to 9999 are refused.
    for (const auto& d : {std::array{2023, 2, 29}, std::array{2100, 2, 29}, std::array{2024, 13, 1},
                          std::array{2024, 0, 1}, std::array{2024, 4, 31}, std::array{2024, 1, 0},
                          std::array{0, 1, 1}, std::array{10000, 1, 1}})
        EXPECT_EQ(EncodeDate(d[0], d[1], d[2]), 0) << d[0] << '-' << d[1] << '-' << d[2];
}

TEST(KarekodDates, FormatRoundTrips) {
    // Runs from 0001-01-01 to 9999-12-31. A step of 97 days keeps the loop short while month and
    // day keep changing; it doesn't land on the last day, so both ends are checked separately
    // below.
    for (int day = -693593; day <= 2958465; day += 97) {
        const std::string text = FormatDate(day);
        // Stops the test here on a wrong length, because the fixed positions cut out below need
        // the full YYYY-MM-DD.
        ASSERT_EQ(text.size(), 10u) << day;
        const int y = std::stoi(text.substr(0, 4));
        const int m = std::stoi(text.substr(5, 2));
        const int d = std::stoi(text.substr(8, 2));
        ASSERT_EQ(EncodeDate(y, m, d), day) << text;
    }
    EXPECT_EQ(FormatDate(45351), "2024-02-29");
    EXPECT_EQ(FormatDate(0), "1899-12-30");
    EXPECT_EQ(FormatDate(-693593), "0001-01-01");
    // One day beyond either end gives an empty text, and so does NaN.
    EXPECT_EQ(FormatDate(-693594), "");
    EXPECT_EQ(FormatDate(EncodeDate(9999, 12, 31)), "9999-12-31");
    EXPECT_EQ(FormatDate(EncodeDate(9999, 12, 31) + 1), "");
    EXPECT_EQ(FormatDate(std::nan("")), "");
}

// The text is YYMMDD with years 2001 to 2099; year 00 is refused. Day 00 stands for the last day
// of the month, so 240200 is 2024-02-29. In "2704 1" the day isn't two digits and counts as 0,
// which gives 30 April; in " 70430" the same happens to the year, so there is no date.
TEST(KarekodDetail, ParseMiad) {
    const struct {
        const char* text;
        const char* date; // null: no valid date
    } cases[] = {
        {"270430", "2027-04-30"},
        {"010101", "2001-01-01"},
        {"991231", "2099-12-31"},
        {"240200", "2024-02-29"},
        {"250200", "2025-02-28"},
        {"000200", nullptr},
        {"000101", nullptr},
        {"270001", nullptr},
        {"271301", nullptr},
        {"270132", nullptr},
        {"270431", nullptr},
        {"290229", nullptr},
        {"280229", "2028-02-29"},
        // Only two decimal digits make a value; anything else counts as 0.
        {" 70430", nullptr},
        {"+70430", nullptr},
        {"27-104", nullptr},
        {"2704 1", "2027-04-30"},
        {"27041a", "2027-04-30"},
        {"2704", "2027-04-30"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // Starts with a valid old date, so a parse that leaves a field untouched is noticed.
        TMiadRec rec{"old", 45351, true};
        karekod_detail::ParseMiad(rec, c.text);
        // The text is stored as given even when it holds no valid date.
        EXPECT_EQ(rec.MiadText, c.text);
        EXPECT_EQ(rec.Gecerli, c.date != nullptr) << c.text;
        if (c.date)
            EXPECT_EQ(FormatDate(rec.Tarih), c.date) << c.text;
        else
            EXPECT_EQ(rec.Tarih, 0) << c.text;
    }
}

// Positions count from 1, and 0 means not found, also for an empty pattern. Matches may overlap:
// the last "aa" in "aaa" starts at 2.
TEST(KarekodDetail, LastPos) {
    const struct {
        const char* text;
        const char* pattern;
        long long pos;
    } cases[] = {
        {"abcabc", "bc", 5}, {"1010", "10", 3}, {"aaa", "aa", 2}, {"abc", "x", 0},
        {"ab", "abc", 0},    {"", "10", 0},     {"abc", "", 0},   {"10", "10", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(karekod_detail::LastPos(c.text, c.pattern), c.pos)
            << c.text << " / " << c.pattern;
}

// Looks for the pattern at exactly index plus offset, counted from 1, and returns that position or
// 0. In "xx17yy", 1 + 2 = 3 is where 17 starts, so the result is 3. The offset may be negative: 2
// - 1 finds the a of "abc" at 1. The rows with LLONG_MAX and LLONG_MIN have sums that don't fit in
// a long long and must still give 0.
TEST(KarekodDetail, MatchAt) {
    const struct {
        const char* text;
        const char* pattern;
        long long index, offset, result;
    } cases[] = {
        {"xx17yy", "17", 1, 2, 3},     {"xx17yy", "17", 1, 3, 0},      {"abc", "c", 2, 1, 3},
        {"abc", "cd", 2, 1, 0},        {"abc", "a", 0, 0, 0},          {"abc", "a", 2, -1, 1},
        {"abc", "a", 0, -1, 0},        {"abc", "a", 10, 8, 0},         {"abc", "", 1, 0, 0},
        {"abc", "a", LLONG_MAX, 8, 0}, {"abc", "a", -5, LLONG_MIN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(karekod_detail::MatchAt(c.text, c.pattern, c.index, c.offset), c.result)
            << c.text << " / " << c.pattern << " at " << c.index << '+' << c.offset;
}

TEST(KarekodDetail, TrailingAI) {
    // In the parsed rows above, 21 follows the date when the lot came first and 10 follows it
    // otherwise, even after a first field marked 11.
    EXPECT_EQ(karekod_detail::TrailingAI(true), "21");
    EXPECT_EQ(karekod_detail::TrailingAI(false), "10");
}

// Symbology identifiers by the kinds of code after them: taken off, and the
// record made as the identifier says.
TEST(Symbology, IdentifiersAreTakenOffAndTellTheKindOfCode) {
    const std::string karekod = Gtin + "21SN0001" + GS + "17270400" + "10LOT7";
    // Twenty digits without a leading 01 would be malformed on their own; a linear identifier
    // makes them valid, cut to 13.
    const std::string longLinear = "12345678901234567890";
    const struct {
        const char* name;
        std::string scanned;
        std::string identifier;
        // The kind can overrule the content. The Karekod text after ]C0 is linear, so its barcode
        // is simply the first 13 bytes, 0100123456789, and not the GTIN. Under Other the content
        // decides: the Karekod is parsed and @A-01 stays a short code.
        TSymbology kind;
        // For ]C1 the GS sent right after the identifier is gone too. Left in place, it would be
        // the one GS the parser removes, and the real separator would end up in the serial.
        std::string code;
        bool karekod;
        bool gecerli;
        std::string barkod;
    } cases[] = {
        {"none, Karekod", karekod, "", TSymbology::None, karekod, true, true, Barkod},
        {"none, linear", "1234567890128", "", TSymbology::None, "1234567890128", false, true,
         "1234567890128"},
        {"GS1 DataMatrix", "]d2" + karekod, "]d2", TSymbology::Gs1, karekod, true, true, Barkod},
        {"GS1 QR", "]Q3" + karekod, "]Q3", TSymbology::Gs1, karekod, true, true, Barkod},
        {"GS1-128, FNC1 sent as GS", "]C1" + GS + karekod, "]C1", TSymbology::Gs1, karekod, true,
         true, Barkod},
        {"GS1 DataBar", "]e0" + karekod, "]e0", TSymbology::Gs1, karekod, true, true, Barkod},
        {"GS1 DataMatrix, malformed", "]d2" + Gtin + "21SN", "]d2", TSymbology::Gs1, Gtin + "21SN",
         false, false, Barkod},
        {"EAN-13", "]E01234567890128", "]E0", TSymbology::Linear, "1234567890128", false, true,
         "1234567890128"},
        {"EAN-13 with add-on", "]E4" + longLinear, "]E4", TSymbology::Linear, longLinear, false,
         true, "1234567890123"},
        {"Code 39, long", "]A0" + longLinear, "]A0", TSymbology::Linear, longLinear, false, true,
         "1234567890123"},
        {"Code 128 holding 01", "]C0" + karekod, "]C0", TSymbology::Linear, karekod, false, true,
         Copy(karekod, 1, 13)},
        {"shelf, Code 128", "]C0@A-01", "]C0", TSymbology::Linear, "@A-01", false, true, "@A-01"},
        {"shelf, QR", "]Q1@A-01", "]Q1", TSymbology::Other, "@A-01", false, true, "@A-01"},
        {"other 2D, Karekod", "]d1" + karekod, "]d1", TSymbology::Other, karekod, true, true,
         Barkod},
        {"no digit", "]EA123", "", TSymbology::None, "]EA123", false, true, "]EA123"},
        {"no letter", "]12345", "", TSymbology::None, "]12345", false, true, "]12345"},
        {"identifier alone", "]E0", "]E0", TSymbology::Linear, "", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TScannedCode scanned = ReadSymbology(c.scanned, "@");
        EXPECT_EQ(scanned.Identifier, c.identifier);
        EXPECT_EQ(scanned.Kind, c.kind);
        EXPECT_EQ(scanned.Code, c.code);
        // A new recorder for each row, so the count below belongs to that row alone.
        InfoBoxRecorder boxes;
        TBarkodRec rec;
        ParseScannedCode(rec, scanned, true);
        EXPECT_EQ(rec.Karekod, c.karekod);
        EXPECT_EQ(rec.Gecerli, c.gecerli);
        EXPECT_EQ(rec.Barkod, c.barkod);
        // Only the GS1 code without a date is invalid here, and it must show exactly one box.
        EXPECT_EQ(boxes.Texts().size(), c.gecerli ? 0u : 1u);
    }
    // With "]" as the separator, a shelf code is one as it stands.
    const TScannedCode shelf = ReadSymbology("]E0-01", "]");
    EXPECT_EQ(shelf.Identifier, "");
    EXPECT_EQ(shelf.Code, "]E0-01");
    // With @ as the separator the same text is no shelf code, so its first three characters are
    // taken off as an identifier.
    EXPECT_EQ(ReadSymbology("]E0-01", "@").Code, "-01");
}

} // namespace
