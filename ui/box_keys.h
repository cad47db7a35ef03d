#pragma once
// Keys typed while a message box or the settings dialog is open: a code the
// scanner types goes to the scanner input line (through its own key handler)
// as if no box were there, and its handling waits until the box is gone; the
// operator's own keys (the Enter that closes the box, the letters typed into
// the settings dialog) stay the box's.

#include "ui/key_bursts.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QKeyEvent;
class QWidget;

namespace kovrin {

class TBoxKeys : public QObject {
    Q_OBJECT
  public:
    // Input: where the scanner's keys go, the main window's scanner input line.
    explicit TBoxKeys(QWidget* input);
    ~TBoxKeys() override;
    TBoxKeys(const TBoxKeys&) = delete;
    TBoxKeys& operator=(const TBoxKeys&) = delete;

    // A box is open, or the loop of one that closed has not returned yet.
    bool BoxOpen();
    // Runs Work now when no box is open and nothing waits before it; otherwise
    // after the works before it, once the last box's loop has returned (never
    // inside a box's loop, where it could open a second box over the first).
    void AfterBoxes(std::function<void()> work);
    // The works waiting.
    std::size_t Waiting() const { return queue_.size(); }
    // Keys held until their owner shows (a press and its release are two).
    std::size_t Held() const { return held_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TShownBox {
        QPointer<QDialog> Box;
        int Level; // the event loop level it was opened from
    };
    struct THeldKey {
        QPointer<QWidget> Receiver;
        std::unique_ptr<QKeyEvent> Event;
    };
    // Which box Widget belongs to; null when none.
    QDialog* BoxOf(QObject* object) const;
    void Shown(QDialog* box);
    bool Key(QWidget* receiver, QKeyEvent* event);
    void Observe(QKeyEvent* event);
    void Deliver(QWidget* receiver, QKeyEvent* event, TKeyBursts::TOwner owner);
    // The keys held are Owner's: each goes its way, in the order it came.
    void Decide(TKeyBursts::TOwner owner);
    void Settle();
    void Drain();

    QPointer<QWidget> input_;
    TKeyBursts bursts_;
    std::vector<TShownBox> boxes_;
    std::vector<THeldKey> held_;
    // Whose the last press of each key was, for its release.
    std::map<std::pair<int, QString>, TKeyBursts::TOwner> pressedBy_;
    bool delivering_ = false;
    QTimer settle_;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
    QTimer drain_;
};

} // namespace kovrin
