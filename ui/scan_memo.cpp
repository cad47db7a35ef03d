#include "ui/scan_memo.h"

#include <QKeyEvent>
#include <QPainter>
#include <vector>

namespace kovrin {
namespace {

constexpr char32_t GroupSeparator = 0x1D;
constexpr char32_t JoinMark = 0x2194; // "↔": GS joins two fields of a Karekod

// A piece of the line: plain text, or the mark of one control character.
struct TShownRun {
    QString Text;
    bool Mark = false;
};

QString ControlMark(char32_t c, const QFontMetrics& metrics) {
    if (c == GroupSeparator && metrics.inFontUcs4(JoinMark))
        return QString::fromUcs4(&JoinMark, 1);
    if (c < 0x20)
        return QStringLiteral("^") + QChar(static_cast<char16_t>(c + 0x40));
    if (c == 0x7F)
        return QStringLiteral("^?");
    return QStringLiteral("<%1>").arg(static_cast<uint>(c), 2, 16, QChar(u'0'));
}

std::vector<TShownRun> ShownRuns(const std::string& text, const QFontMetrics& metrics) {
    std::vector<TShownRun> runs;
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const char32_t c : all.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control) {
            runs.push_back({ControlMark(c, metrics), true});
            continue;
        }
        if (runs.empty() || runs.back().Mark)
            runs.push_back({});
        runs.back().Text += QString::fromUcs4(&c, 1);
    }
    return runs;
}

} // namespace

TScanMemo::TScanMemo(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAutoFillBackground(true);
}

void TScanMemo::SetText(std::string text) {
    text_ = std::move(text);
    update();
}

TKeyPress TScanMemo::KeyPressOf(const QKeyEvent& event) {
    return {event.key(),
            event.text().toStdString(),
            event.modifiers().testFlag(Qt::ShiftModifier),
            event.modifiers().testFlag(Qt::ControlModifier),
            event.nativeScanCode(),
            event.nativeModifiers()};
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
    if (!OnKeyPress || !OnKeyPress(KeyPressOf(*e))) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

QString TScanMemo::Shown() const {
    QString shown;
    for (const TShownRun& run : ShownRuns(text_, fontMetrics()))
        shown += run.Text;
    return shown;
}

void TScanMemo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame shows the operator where the scanner's characters go, even while none came.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QFontMetrics metrics = fontMetrics();
    const std::vector<TShownRun> runs = ShownRuns(text_, metrics);
    int width = 0;
    for (const TShownRun& run : runs)
        width += metrics.horizontalAdvance(run.Text);
    const QRect room = rect().adjusted(2, 1, -3, -1);
    painter.setClipRect(room);
    // A line longer than the room shows its end: the newest characters stay in sight.
    int x = room.left() + std::min(0, room.width() - 1 - width);
    const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
    for (const TShownRun& run : runs) {
        painter.setPen(palette().color(run.Mark ? QPalette::Link : QPalette::WindowText));
        painter.drawText(x, baseline, run.Text);
        x += metrics.horizontalAdvance(run.Text);
    }
    if (hasFocus()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawLine(x, room.top() + 1, x, room.bottom() - 1);
    }
}

} // namespace kovrin
