#pragma once
// The message box, made for the handheld's 240 x 320 screen: never wider than
// the main window, its text wrapped (and scrolled where it is longer than the
// screen), its buttons finger-sized and always on the screen.

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace kovrin {

class TInfoBoxDialog : public QDialog {
    Q_OBJECT
  public:
    enum class TKind {
        Information, // one button, "Tamam"
        Question,    // "Evet" and "Hayır", the default
    };
    // Buttons are at least this high: a fingertip hits them.
    static constexpr int ButtonHeight = 36;

    // Text: plain text, a carriage return and line feed starts a new line.
    TInfoBoxDialog(TKind kind, const QString& text, QWidget* parent = nullptr);

    TKind Kind() const { return kind_; }
    QString Text() const;
    // The answer: "Evet" was tapped (or chosen and confirmed).
    bool Yes() const { return yes_; }

    QTextEdit* Message;
    QPushButton* Default;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Fit();

    TKind kind_;
    bool yes_ = false;
};

// Makes InfoBox show a modal information box titled "Bilgi" with one button "Tamam",
// and QuestionBox one with the buttons "Evet" and "Hayır" (the default).
void InstallInfoBoxDialog();

} // namespace kovrin
