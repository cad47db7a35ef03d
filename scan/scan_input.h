#pragma once
// From what the scanner sends to the text of a code: the character each key
// types (by the desktop's layout, or by a US keyboard's key codes when the
// scanner sends those), and which characters end a code. Every path that takes
// scanner keys (the scan line, the window, a box that keeps them) decodes them
// here, and the serial port ends its codes here too, so all of them read alike.

#include "config/settings.h"

#include <cstdint>
#include <string>

namespace kovrin {

// One key press as the window system delivered it.
struct TKeyPress {
    int Key = 0;      // Qt::Key
    std::string Text; // the character the desktop's layout made of it (UTF-8)
    bool Shift = false;
    bool Ctrl = false;
    // The X11 key code (evdev code + 8; Wayland gives the same), 0 when unknown.
    std::uint32_t NativeScanCode = 0;
    // The X11 modifier state of the key (Shift 0x1, Lock 0x2, Control 0x4).
    std::uint32_t NativeModifiers = 0;
};

// X11 key codes are the kernel's evdev codes plus this.
inline constexpr std::uint32_t X11KeyCodeOffset = 8;

// The character a US keyboard types for an X11 key code and modifiers: Shift
// and Caps Lock as on a US keyboard, Ctrl with "@".."_" or a letter as the
// control character (Ctrl+] is GS). Empty when the key is not on the table.
std::string UsKeyCharacter(std::uint32_t x11KeyCode, bool shift, bool capsLock, bool ctrl);

// What a character does to the code being gathered.
enum class TCodeStep {
    Append, // part of the code
    End,    // ends the code; not part of it
    Drop,   // the rest of a suffix (the LF of CR+LF); not part of any code
};

class TScanInput {
  public:
    TScanInput() = default;
    TScanInput(TScanKeyboard keyboard, TScanSuffix suffix, std::string separator);

    // The character Key types: Enter as "\r", Backspace "\b", Escape "\x1b",
    // Tab "\t", Ctrl+] as GS (0x1D); with keyboard=us the US key code decides
    // where the key has one. Empty for keys that type nothing.
    std::string Character(const TKeyPress& key) const;
    // What Character does to the code; remembers a CR, so that the LF after it is dropped.
    TCodeStep Take(const std::string& character);
    // keyboard=layout: Key, beginning a code, is the separator on a US keyboard
    // but the layout made another character of it; a scanner sending US key
    // codes to another layout does that.
    bool SuggestsUsKeyboard(const TKeyPress& key) const;

  private:
    TScanKeyboard keyboard_ = TScanKeyboard::Layout;
    TScanSuffix suffix_ = TScanSuffix::Enter;
    std::string separator_ = "@";
    bool afterCr_ = false;
};

// Told once a run when SuggestsUsKeyboard holds.
inline constexpr const char* UsKeyboardHint =
    "Okuyucu ABD klavyesi gönderiyor olabilir: config.ini [scan] keyboard=us";

} // namespace kovrin
