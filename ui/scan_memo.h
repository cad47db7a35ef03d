#pragma once

#include "scan/scan_input.h"

#include <QWidget>
#include <functional>
#include <string>

namespace kovrin {

// Memo1: the one-line scanner input. It takes every key itself, before any Qt
// text widget could filter it, and hands each key press to OnKeyPress, which
// decodes it (TScanInput); it never inserts a character on its own. It draws a thin frame, a caret
// while it has the focus, and control characters as visible marks.
class TScanMemo : public QWidget {
    Q_OBJECT
  public:
    explicit TScanMemo(QWidget* parent = nullptr);

    // The characters gathered, byte for byte as they came.
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    // The text as the line draws it: GS as "↔" (where the font has it, else
    // "^]"), the other control characters of ASCII in caret notation ("^[" for
    // Escape, "^?" for DEL), those beyond it as their code ("<85>").
    QString Shown() const;

    // False when the key typed nothing: it goes on to the widget's own handling.
    std::function<bool(const TKeyPress& key)> OnKeyPress;

    // The key press of a key event: its key, text, modifiers and native key code.
    static TKeyPress KeyPressOf(const class QKeyEvent& event);

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    std::string text_;
};

} // namespace kovrin
