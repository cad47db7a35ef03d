// Keys and characters into codes: the suffixes, the desktop's layout and a US
// keyboard's key codes.

#include "scan/scan_input.h"

#include <gtest/gtest.h>
#include <qnamespace.h>
#include <string>
#include <vector>

using namespace kovrin;

namespace {

using Codes = std::vector<std::string>;

// The codes a stream of characters gives, and what is left in the line.
struct TGathered {
    Codes codes;
    std::string line;
};

TGathered Gather(TScanInput& input, const std::string& stream) {
    TGathered out;
    for (const char c : stream) {
        switch (input.Take(std::string(1, c))) {
        case TCodeStep::End:
            out.codes.push_back(std::exchange(out.line, {}));
            break;
        case TCodeStep::Append:
            out.line += c;
            break;
        case TCodeStep::Drop:
            break;
        }
    }
    return out;
}

TEST(ScanSuffix, EachSuffixEndsItsCodesAndLeavesNothingOfItself) {
    const std::string gs = "\x1d";
    const std::string karekod = "0108699514012375217KX3M9QW2P" + gs + "1728033110PL2403A";
    const struct {
        const char* name;
        TScanSuffix suffix;
        std::string stream;
        Codes codes;
        std::string line;
    } cases[] = {
        {"enter", TScanSuffix::Enter, "@A-01\r8699514012375\r", {"@A-01", "8699514012375"}, ""},
        // Today's reading of CR+LF: the LF starts the next code, which trimming drops.
        {"enter, CR+LF", TScanSuffix::Enter, "@A-01\r\n86995\r\n", {"@A-01", "\n86995"}, "\n"},
        {"enter, Tab kept",
         TScanSuffix::Enter,
         "8699514012375\t8690546304339\t\r",
         {"8699514012375\t8690546304339\t"},
         ""},
        {"tab",
         TScanSuffix::Tab,
         "@A-01\t8699514012375\t" + karekod + "\t",
         {"@A-01", "8699514012375", karekod},
         ""},
        {"tab, CR kept", TScanSuffix::Tab, "86995\r\t", {"86995\r"}, ""},
        {"crlf", TScanSuffix::CrLf, "@A-01\r\n" + karekod + "\r\n", {"@A-01", karekod}, ""},
        {"crlf, CR alone", TScanSuffix::CrLf, "86995\r12\r", {"86995", "12"}, ""},
        {"crlf, lone LF kept", TScanSuffix::CrLf, "86\n995\r\n", {"86\n995"}, ""},
        {"any", TScanSuffix::Any, "@A-01\t86995\r\n12\r34\t", {"@A-01", "86995", "12", "34"}, ""},
        {"any, LF after Tab kept", TScanSuffix::Any, "12\t\n34\r", {"12", "\n34"}, ""},
        {"any, code half-way", TScanSuffix::Any, "@A-01\r\n869", {"@A-01"}, "869"},
        {"any, empty codes", TScanSuffix::Any, "\r\n\t\r", {"", "", ""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScanInput input(TScanKeyboard::Layout, c.suffix, "@");
        const TGathered got = Gather(input, c.stream);
        EXPECT_EQ(got.codes, c.codes);
        EXPECT_EQ(got.line, c.line);
    }
}

// The control keys a scanner sends and what the layout types, as the line always read them.
TEST(ScanKeys, LayoutReadsTheCharactersTheDesktopGives) {
    const TScanInput input;
    const struct {
        int key;
        std::string text;
        bool ctrl;
        std::string character;
    } cases[] = {
        {Qt::Key_Return, "\r", false, "\r"},      {Qt::Key_Enter, "", false, "\r"},
        {Qt::Key_Tab, "", false, "\t"},           {Qt::Key_Backspace, "", false, "\b"},
        {Qt::Key_Escape, "", false, "\x1b"},      {Qt::Key_BracketRight, "", true, "\x1d"},
        {Qt::Key_BracketRight, "]", false, "]"},  {Qt::Key_Udiaeresis, "ü", false, "ü"},
        {Qt::Key_unknown, "\x1d", false, "\x1d"}, {Qt::Key_Shift, "", false, ""},
    };
    for (const auto& c : cases) {
        // A native key code changes nothing here: the layout decides.
        const TKeyPress key{c.key, c.text, false, c.ctrl, 35, c.ctrl ? 0x4u : 0u};
        EXPECT_EQ(input.Character(key), c.character) << c.key;
    }
}

// US key codes (X11: evdev + 8) with the text a Turkish Q layout makes of them.
TEST(ScanKeys, UsReadsTheKeyCodesWhateverTheLayoutMadeOfThem) {
    const TScanInput input(TScanKeyboard::Us, TScanSuffix::Enter, "@");
    const std::uint32_t Shift = 0x1, Lock = 0x2, Ctrl = 0x4;
    const struct {
        std::uint32_t code, modifiers;
        std::string turkish;
        std::string us;
    } cases[] = {
        {11, Shift, "'", "@"},  {38, Shift, "A", "A"},  {20, 0, "*", "-"},
        {19, 0, "0", "0"},      {10, 0, "1", "1"},      {31, Shift, "I", "I"},
        {31, 0, "ı", "i"},      {35, Ctrl, "", "\x1d"}, {35, 0, "ü", "]"},
        {34, Ctrl, "", "\x1b"}, {38, Lock, "A", "A"},   {38, Lock | Shift, "a", "a"},
        {11, Lock, "2", "2"},   {48, 0, "i", "'"},      {36, 0, "\r", "\r"},
        {23, 0, "\t", "\t"},    {104, 0, "\r", "\r"},   {87, 0, "1", "1"},
        {59, Shift, "Ö", "<"},  {65, 0, " ", " "},
    };
    for (const auto& c : cases) {
        const TKeyPress key{Qt::Key_unknown,           c.turkish, (c.modifiers & Shift) != 0,
                            (c.modifiers & Ctrl) != 0, c.code,    c.modifiers};
        EXPECT_EQ(input.Character(key), c.us) << c.code << " " << c.modifiers;
    }
    // Keys the table does not have, and events without a key code, go by the layout.
    EXPECT_EQ(input.Character({Qt::Key_Odiaeresis, "ö", false, false, 102, 0}), "ö");
    EXPECT_EQ(input.Character({Qt::Key_unknown, "ğ", false, false, 0, 0}), "ğ");
    EXPECT_EQ(input.Character({Qt::Key_Shift, "", false, false, 50, 0}), "");
}

TEST(ScanKeys, TheSeparatorOfAUsKeyboardTypedOnAnotherLayoutIsSuspected) {
    const TScanInput layout(TScanKeyboard::Layout, TScanSuffix::Enter, "@");
    const struct {
        TKeyPress key;
        bool suspected;
    } cases[] = {
        {{Qt::Key_Apostrophe, "'", true, false, 11, 0x1}, true}, // Turkish Q
        {{Qt::Key_QuoteDbl, "\"", true, false, 11, 0x1}, true},  // German
        {{Qt::Key_At, "@", true, false, 11, 0x1}, false},        // US
        {{Qt::Key_At, "@", false, false, 24, 0x80}, false},      // Turkish Q AltGr+Q
        {{Qt::Key_2, "2", false, false, 11, 0}, false},          // no Shift
        {{Qt::Key_Apostrophe, "'", true, false, 0, 0}, false},   // no key code
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.SuggestsUsKeyboard(c.key), c.suspected) << c.key.Text;
    const TScanInput us(TScanKeyboard::Us, TScanSuffix::Enter, "@");
    EXPECT_FALSE(us.SuggestsUsKeyboard(cases[0].key));
    const TScanInput hash(TScanKeyboard::Layout, TScanSuffix::Enter, "#");
    EXPECT_TRUE(hash.SuggestsUsKeyboard({Qt::Key_Dollar, "^", true, false, 12, 0x1}));
}

} // namespace
