#pragma once
// Answering the settings dialog that the main window's start-up opens, with
// real key and mouse events, and watching the connection picture on btnCon.

#include "ui/frm_main.h"

#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;

namespace kovrin {
class TFrmAyar;
class TFrmMain;
} // namespace kovrin

namespace kovrin::test {

// Runs Answer once, inside the dialog's own event loop, on the first settings
// dialog that becomes the active modal window while this object lives. Create
// it before the main window: the dialog opens inside the window's constructor.
// A dialog that Answer leaves open is a failure and is closed, so that a wrong
// answer ends the test instead of hanging it.
class SettingsDialogAnswer {
  public:
    explicit SettingsDialogAnswer(std::function<void(TFrmAyar& dialog)> answer);
    ~SettingsDialogAnswer();
    SettingsDialogAnswer(const SettingsDialogAnswer&) = delete;
    SettingsDialogAnswer& operator=(const SettingsDialogAnswer&) = delete;

    bool Shown() const { return shown_; }

  private:
    QTimer poll_;
    std::function<void(TFrmAyar&)> answer_;
    bool shown_ = false;
};

// Replaces the text of Edit the way an operator does: a click into the field,
// Ctrl+A, Backspace, then one key event per character of Text (UTF-8), each at
// an operator's pace; returns once the field holds them.
void TypeInto(QLineEdit* edit, const std::string& text);
// Clicks "Tamam" with the mouse.
void PressTamam(TFrmAyar& dialog);
// Presses Escape in the dialog.
void PressEscape(TFrmAyar& dialog);

// The pictures put on btnCon, in order.
class ConGlyphLog {
  public:
    explicit ConGlyphLog(TFrmMain& window);
    ~ConGlyphLog();
    ConGlyphLog(const ConGlyphLog&) = delete;
    ConGlyphLog& operator=(const ConGlyphLog&) = delete;

    // The pictures since the last call, repeats of the same one merged.
    std::vector<TConGlyph> Take();

  private:
    QMetaObject::Connection connection_;
    std::vector<TConGlyph> seen_;
    TConGlyph last_;
};

} // namespace kovrin::test
