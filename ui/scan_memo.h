#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace kovrin {

// Memo1: the one-line scanner input. It takes every key itself, before any Qt
// text widget could filter it, and hands each character (UTF-8) to OnKeyPress;
// it never inserts a character on its own.
class TScanMemo : public QWidget {
    Q_OBJECT
  public:
    explicit TScanMemo(QWidget* parent = nullptr);

    const std::string& Text() const { return text_; }
    void SetText(std::string text);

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
