#include "support/keys.h"

#include "ui/box_keys.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace kovrin::test {
namespace {

// The input's clock: every key sent here is stamped on it, later than the one before.
quint64 KeyClock(int after) {
    static quint64 now = 1'000'000;
    now += static_cast<quint64>(after);
    return now;
}

QWidget* Focused(QWidget* window) {
    QWidget* focused = window->focusWidget();
    return focused ? focused : window;
}

void SendKey(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers modifiers,
             int after) {
    const quint64 at = KeyClock(after);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, text);
        event.setTimestamp(type == QEvent::KeyPress ? at : at + 1);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

void SendCharacter(QWidget* target, const QString& character) {
    // A raw event with the text works for every character (QTest::keyClick aborts on 0x1D).
    SendKey(target, Qt::Key_unknown, character, Qt::NoModifier, ScanKeyMs);
}

void TypeScan(QWidget* window, const std::string& code, bool enter) {
    const QString text = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
    KeyClock(OperatorKeyMs);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        SendCharacter(Focused(window), text.mid(i, pair ? 2 : 1));
        if (pair)
            ++i;
    }
    if (enter)
        PressEnter(window);
}

void SendCtrlBracket(QWidget* window) {
    SendKey(Focused(window), Qt::Key_BracketRight, QString(), Qt::ControlModifier, ScanKeyMs);
}

void PressEnter(QWidget* window) {
    SendKey(Focused(window), Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, ScanKeyMs);
    // The window goes on while the lookup is out; the scan is over when its
    // answer is shown. The loop wakes at the answer's own event (QTest's
    // qWaitFor would notice it only at its next 10 ms poll, which the
    // benchmarks would count as the scan's time).
    auto* main = qobject_cast<TFrmMain*>(window->window());
    if (!main)
        return;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(30000);
    // A code that waits for a box to close (or for the codes before it) is
    // handled when the loop comes round to it.
    const auto busy = [main] {
        return main->Workflow().Waiting() ||
               (main->BoxKeys().Waiting() > 0 && !main->BoxKeys().BoxOpen());
    };
    while (busy() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void OperatorKey(QWidget* target, Qt::Key key, const QString& text,
                 Qt::KeyboardModifiers modifiers) {
    SendKey(target->isWindow() ? Focused(target) : target, key, text, modifiers, OperatorKeyMs);
}

} // namespace kovrin::test
