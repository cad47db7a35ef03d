#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace kovrin {

// Memo1: the one-line scanner input. It takes every key itself, before any Qt
// text widget could filter it, and hands each character (UTF-8) to OnKeyPress;
// it never inserts a character on its own. It draws a thin frame, a caret while
// it has the focus, and control characters as visible marks.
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

    std::function<void(std::string key)> OnKeyPress;

    // The character a key event stands for: its text, Enter as "\r", and Ctrl+]
    // (how a scanner on a US layout sends GS) as 0x1D. Empty for keys that type nothing.
    static std::string KeyCharacter(const class QKeyEvent& event);

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    std::string text_;
};

} // namespace kovrin
