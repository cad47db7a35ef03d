/*
 * Turns key presses into characters and sorts each character into part of a code, its end, or a
 * leftover to drop. With the US keyboard set, a constexpr table indexed by key code answers first,
 * and Qt's key and text serve where it has no entry. Take keeps the only state that changes
 * between calls, whether the previous character was a CR, so it needs every character once and in
 * order of arrival.
 */
#include "scan/scan_input.h"

#include <array>
#include <qnamespace.h>
#include <utility>

namespace kovrin {
namespace {

// A key of the US layout: what it types, without and with Shift.
struct TUsKey {
    // Zero marks a code the table does not cover; UsKeyCharacter then returns an empty string.
    char Plain = 0;
    char Shifted = 0;
};

// The US layout by evdev code: the main block, Enter, Tab, Backspace, Escape
// and the keypad (as with Num Lock on, which is how scanners send it).
constexpr std::array<TUsKey, 99> UsKeys = [] {
    std::array<TUsKey, 99> keys{};
    const auto row = [&](int first, const char* plain, const char* shifted) {
        for (int i = 0; plain[i]; ++i)
            keys[static_cast<std::size_t>(first + i)] = {plain[i], shifted[i]};
    };
    keys[1] = {'\x1b', '\x1b'};
    row(2, "1234567890-=", "!@#$%^&*()_+");
    keys[14] = {'\b', '\b'};
    keys[15] = {'\t', '\t'};
    row(16, "qwertyuiop[]", "QWERTYUIOP{}");
    keys[28] = {'\r', '\r'};
    row(30, "asdfghjkl;'`", "ASDFGHJKL:\"~");
    // Starts at the backslash, so z falls on 44 and the slash on 53; a character added or lost
    // here shifts every key after it.
    row(43, "\\zxcvbnm,./", "|ZXCVBNM<>?");
    keys[55] = {'*', '*'};
    keys[57] = {' ', ' '};
    row(71, "789-456+1230.", "789-456+1230.");
    keys[96] = {'\r', '\r'};
    keys[98] = {'/', '/'};
    return keys;
}();

constexpr std::uint32_t ShiftMask = 0x1, LockMask = 0x2, ControlMask = 0x4;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string UsKeyCharacter(std::uint32_t x11KeyCode, bool shift, bool capsLock, bool ctrl) {
    // The first test keeps the unsigned subtraction from wrapping; the second admits X11 codes up
    // to 106, the table's last index being 98.
    if (x11KeyCode < X11KeyCodeOffset || x11KeyCode - X11KeyCodeOffset >= UsKeys.size())
        return {};
    const TUsKey& key = UsKeys[x11KeyCode - X11KeyCodeOffset];
    if (!key.Plain)
        return {};
    // Caps Lock turns the letters alone, as Shift does.
    const bool upper = IsLetter(key.Plain) ? shift != capsLock : shift;
    char c = upper ? key.Shifted : key.Plain;
    if (ctrl) {
        // Clearing bit 0x20 makes a letter upper case, so Ctrl+j and Ctrl+J both give 0x0A. Ctrl+]
        // goes from 0x5D to 0x1D, while a digit lies outside the range and stays itself.
        const char base = IsLetter(c) ? static_cast<char>(c & ~0x20) : c;
        if (base >= '@' && base <= '_')
            c = static_cast<char>(base & 0x1F);
    }
    // Built by length, so that Ctrl+@ gives one NUL byte and not the empty string that means no
    // key.
    return std::string(1, c);
}

TScanInput::TScanInput(TScanKeyboard keyboard, TScanSuffix suffix, std::string separator)
    : keyboard_(keyboard), suffix_(suffix), separator_(std::move(separator)) {}

std::string TScanInput::Character(const TKeyPress& key) const {
    if (keyboard_ == TScanKeyboard::Us && key.NativeScanCode != 0) {
        const std::string us = UsKeyCharacter(
            key.NativeScanCode, key.Shift || (key.NativeModifiers & ShiftMask),
            key.NativeModifiers & LockMask, key.Ctrl || (key.NativeModifiers & ControlMask));
        if (!us.empty())
            return us;
    }
    switch (key.Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "\r";
    case Qt::Key_BracketRight:
        if (key.Text.empty() && key.Ctrl)
            return "\x1d";
        break;
    case Qt::Key_Backspace:
        return "\b";
    case Qt::Key_Escape:
        return "\x1b";
    case Qt::Key_Tab:
        return "\t";
    default:
        break;
    }
    return key.Text;
}

TCodeStep TScanInput::Take(const std::string& character) {
    // Updated before the switch, whatever the suffix: any character between a CR and an LF makes
    // that LF ordinary again.
    const bool afterCr = std::exchange(afterCr_, character == "\r");
    switch (suffix_) {
    case TScanSuffix::Enter:
        return character == "\r" ? TCodeStep::End : TCodeStep::Append;
    case TScanSuffix::Tab:
        return character == "\t" ? TCodeStep::End : TCodeStep::Append;
    case TScanSuffix::CrLf:
        if (character == "\n" && afterCr)
            return TCodeStep::Drop;
        return character == "\r" ? TCodeStep::End : TCodeStep::Append;
    case TScanSuffix::Any:
        // CR+LF gives End, then Drop; an LF after a Tab is appended.
        if (character == "\n" && afterCr)
            return TCodeStep::Drop;
        return character == "\r" || character == "\t" ? TCodeStep::End : TCodeStep::Append;
    }
    return TCodeStep::Append;
}

bool TScanInput::SuggestsUsKeyboard(const TKeyPress& key) const {
    if (keyboard_ != TScanKeyboard::Layout || key.NativeScanCode == 0 || key.Text.empty() ||
        key.Text == separator_)
        return false;
    // With "@" as separator, X11 code 11 with Shift matches when the layout typed something else.
    return UsKeyCharacter(key.NativeScanCode, key.Shift || (key.NativeModifiers & ShiftMask), false,
                          false) == separator_;
}

} // namespace kovrin
