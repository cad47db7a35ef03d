#pragma once
// Key events as a scanner or an operator sends them, delivered through the
// application object like real ones, with the times the input would give them:
// a scanner's keys a few milliseconds apart, an operator's far slower.

#include <QString>
#include <Qt>
#include <string>

class QWidget;

namespace kovrin::test {

// The pace of the keys sent here, by the input's clock.
inline constexpr int ScanKeyMs = 4;       // between two keys of a scan
inline constexpr int OperatorKeyMs = 250; // before an operator's key, and before a scan

// Sends one character (its text) to Target: a key press and release with no
// key code, at the scanner's pace after the key before.
void SendCharacter(QWidget* target, const QString& character);
// Types Code (UTF-8) into the focused control of Window, one key event per
// letter, GS as the character 0x1D, followed by Enter when asked: at the
// scanner's pace, after a pause. In the main window, Enter returns once the
// scan's answer is shown.
void TypeScan(QWidget* window, const std::string& code, bool enter = true);
// Ctrl+] with no text: how a scanner on a US keyboard layout sends GS.
void SendCtrlBracket(QWidget* window);
// The scan's Enter, at the scanner's pace.
void PressEnter(QWidget* window);
// A key as an operator presses it, a pause after the key before: to Target, or
// to the focused control of Target's window when it is a window.
void OperatorKey(QWidget* target, Qt::Key key, const QString& text = {},
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace kovrin::test
