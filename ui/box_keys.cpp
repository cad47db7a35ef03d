#include "ui/box_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace kovrin {
namespace {

using TOwner = TKeyBursts::TOwner;

// Keys held wait this long for a burst to show itself. A key that comes
// sooner decides by the timestamps; this only ends the wait after the last one.
constexpr std::chrono::milliseconds HeldKeysWait{150};
// A box hidden while its loop has not returned yet is looked at again after this.
constexpr std::chrono::milliseconds UnwindingRetry{10};

bool Acting(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

std::pair<int, QString> KeyOf(const QKeyEvent& event) {
    return {event.key(), event.text()};
}

int LoopLevel() {
    return QThread::currentThread()->loopLevel();
}

} // namespace

TBoxKeys::TBoxKeys(QWidget* input) : input_(input) {
    settle_.setSingleShot(true);
    settle_.setInterval(HeldKeysWait);
    connect(&settle_, &QTimer::timeout, this, &TBoxKeys::Settle);
    drain_.setSingleShot(true);
    connect(&drain_, &QTimer::timeout, this, &TBoxKeys::Drain);
    qApp->installEventFilter(this);
}

TBoxKeys::~TBoxKeys() {
    qApp->removeEventFilter(this);
}

bool TBoxKeys::BoxOpen() {
    // A box hidden is still open while its loop runs: from inside that loop
    // (a level deeper than where it was opened) it counts until the loop returns.
    const int level = LoopLevel();
    std::erase_if(boxes_, [level](const TShownBox& shown) {
        return !shown.Box || (!shown.Box->isVisible() && level <= shown.Level);
    });
    return !boxes_.empty();
}

void TBoxKeys::AfterBoxes(std::function<void()> work) {
    if (queue_.empty() && !draining_ && !BoxOpen()) {
        work();
        return;
    }
    queue_.push_back(std::move(work));
    if (!draining_ && !BoxOpen())
        drain_.start(0);
}

void TBoxKeys::Drain() {
    if (draining_)
        return; // the drain below this one goes on once the box it opened is gone
    draining_ = true;
    const auto end = qScopeGuard([this] {
        draining_ = false;
        if (queue_.empty())
            return;
        if (!BoxOpen()) {
            drain_.start(0); // a work threw: the rest goes on
        } else if (std::none_of(boxes_.begin(), boxes_.end(),
                                [](const TShownBox& shown) { return shown.Box->isVisible(); })) {
            // Closed, but its loop has not returned yet.
            drain_.start(UnwindingRetry);
        }
        // A box on the screen: its closing drains on.
    });
    while (!queue_.empty() && !BoxOpen()) {
        const std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        work();
    }
}

QDialog* TBoxKeys::BoxOf(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    auto* box = qobject_cast<QDialog*>(widget->window());
    return box && box->isModal() && box->isVisible() ? box : nullptr;
}

void TBoxKeys::Shown(QDialog* box) {
    const int level = LoopLevel();
    for (TShownBox& shown : boxes_) {
        if (shown.Box == box) {
            shown.Level = level;
            return;
        }
    }
    boxes_.push_back({box, level});
    connect(box, &QObject::destroyed, this, [this] { drain_.start(0); });
}

bool TBoxKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (auto* box = qobject_cast<QDialog*>(watched); box && box->isWindow() && box->isModal())
            Shown(box);
        return false;
    case QEvent::Hide:
        if (std::any_of(boxes_.begin(), boxes_.end(),
                        [watched](const TShownBox& shown) { return shown.Box == watched; })) {
            // Keys still held have no box left to go to: the scanner input line
            // takes them, as it would have without the box.
            if (bursts_.Settle())
                Decide(TOwner::Scanner);
            drain_.start(0);
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (delivering_ || !watched->isWidgetType())
            return false;
        return Key(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    case QEvent::FocusAboutToChange:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        // A tap ends what the operator typed before it: the keys go where they
        // were typed, before the tap moves the focus away from there.
        if (BoxOf(watched))
            Settle();
        return false;
    default:
        return false;
    }
}

bool TBoxKeys::Key(QWidget* receiver, QKeyEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!BoxOf(receiver)) {
        // Outside a box keys go their way; their pace still counts, for a
        // burst that a box opening cuts in two.
        if (press && !event->isAutoRepeat())
            Decide(bursts_.Press(event->timestamp(), Acting(*event)).Held);
        return false;
    }
    TOwner owner = TOwner::Operator; // a key held down repeats: a finger, never the scanner
    if (press && !event->isAutoRepeat()) {
        const TKeyBursts::TVerdict verdict = bursts_.Press(event->timestamp(), Acting(*event));
        Decide(verdict.Held);
        owner = verdict.Key;
        pressedBy_[KeyOf(*event)] = owner;
    } else if (!press) {
        // A release goes where its press went.
        const auto it = pressedBy_.find(KeyOf(*event));
        if (it != pressedBy_.end())
            owner = it->second;
    }
    if (owner == TOwner::Undecided) {
        held_.push_back({receiver, std::unique_ptr<QKeyEvent>(event->clone())});
        if (press)
            settle_.start();
    } else {
        Deliver(receiver, event, owner);
    }
    // Taken here: it must not go on to the box's parents as unhandled.
    event->accept();
    return true;
}

void TBoxKeys::Deliver(QWidget* receiver, QKeyEvent* event, TOwner owner) {
    const bool toBox = owner == TOwner::Operator && receiver && BoxOf(receiver);
    // The scanner input line takes key presses only.
    if (!toBox && event->type() != QEvent::KeyPress)
        return;
    QWidget* target = toBox ? receiver : input_.data();
    if (!target)
        return;
    delivering_ = true;
    const auto end = qScopeGuard([this] { delivering_ = false; });
    QCoreApplication::sendEvent(target, event);
}

void TBoxKeys::Decide(TOwner owner) {
    if (owner == TOwner::Undecided)
        return;
    settle_.stop();
    for (auto& [key, by] : pressedBy_)
        if (by == TOwner::Undecided)
            by = owner;
    const std::vector<THeldKey> keys = std::exchange(held_, {});
    for (const THeldKey& key : keys)
        Deliver(key.Receiver, key.Event.get(), owner);
}

void TBoxKeys::Settle() {
    if (bursts_.Settle())
        Decide(TOwner::Operator);
}

} // namespace kovrin
