#include "ui/scan_memo.h"

#include <QKeyEvent>
#include <QPainter>

namespace kovrin {

TScanMemo::TScanMemo(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAutoFillBackground(true);
}

void TScanMemo::SetText(std::string text) {
    text_ = std::move(text);
    update();
}

std::string TScanMemo::KeyCharacter(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "\r";
    case Qt::Key_BracketRight:
        if (event.text().isEmpty() && (event.modifiers() & Qt::ControlModifier))
            return "\x1d";
        break;
    case Qt::Key_Backspace:
        return "\b";
    case Qt::Key_Escape:
        return "\x1b";
    case Qt::Key_Tab:
        return "\t";
    default:
        break;
    }
    return event.text().toStdString();
}

bool TScanMemo::event(QEvent* e) {
    // Tab would move the focus away; for a scanner it is a character like any other.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

void TScanMemo::keyPressEvent(QKeyEvent* e) {
    const std::string key = KeyCharacter(*e);
    if (key.empty()) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    if (OnKeyPress)
        OnKeyPress(key);
}

void TScanMemo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size())));
}

} // namespace kovrin
