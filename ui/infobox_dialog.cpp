#include "ui/infobox_dialog.h"

#include "common/infobox.h"
#include "config/log_categories.h"
#include "ui/ui_font.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace kovrin {
namespace {

// The main window's width, which no box exceeds (a narrower owner bounds it further).
constexpr int WindowWidth = 240;
constexpr int Margin = 8;
constexpr int IconSize = 24;
constexpr int Spacing = 6;

// What the window's frame adds to Widget: known once it is shown; before, its
// owner's frame stands in for it.
QSize FrameOf(const QWidget& widget) {
    if (widget.isVisible())
        return widget.frameGeometry().size() - widget.size();
    if (const QWidget* owner = widget.parentWidget(); owner && owner->window()->isVisible())
        return owner->window()->frameGeometry().size() - owner->window()->size();
    return {};
}

// Start inside [Low, High - Length], and at Low where it is longer than the room.
int Inside(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

} // namespace

TInfoBoxDialog::TInfoBoxDialog(TKind kind, const QString& text, QWidget* parent)
    : QDialog(parent), kind_(kind) {
    setWindowTitle(QStringLiteral("Bilgi"));
    setFont(UiFont(14, false));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()
                        ->standardIcon(kind == TKind::Information ? QStyle::SP_MessageBoxInformation
                                                                  : QStyle::SP_MessageBoxQuestion)
                        .pixmap(IconSize, IconSize));
    icon->setFixedSize(IconSize, IconSize);

    Message = new QTextEdit(this);
    // Database error texts are shown as they are, never as markup; a path or a
    // reason without blanks is broken anywhere rather than run off the screen.
    Message->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Message->setReadOnly(true);
    Message->setTextInteractionFlags(Qt::NoTextInteraction);
    Message->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Message->setFrameShape(QFrame::NoFrame);
    // The keys are the button's (and the scanner's), never the text's.
    Message->setFocusPolicy(Qt::NoFocus);
    Message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Message->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 18px; }"));
    QPalette palette = Message->palette();
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    Message->setPalette(palette);
    QScroller::grabGesture(Message->viewport(), QScroller::TouchGesture);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Spacing);
    const auto button = [this, buttons](const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setFont(UiFont(16, true));
        b->setMinimumHeight(ButtonHeight);
        buttons->addWidget(b);
        return b;
    };
    if (kind == TKind::Question) {
        QPushButton* yes = button("Evet");
        connect(yes, &QPushButton::clicked, this, [this] {
            yes_ = true;
            accept();
        });
        // Staying is the answer an accidental Enter gives.
        Default = button("Hayır");
        connect(Default, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        Default = button("Tamam");
        connect(Default, &QPushButton::clicked, this, &QDialog::accept);
    }
    Default->setDefault(true);
    Default->setFocus();

    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(Message, 1);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(Margin, Margin, Margin, Margin);
    all->setSpacing(Margin);
    all->addLayout(top);
    all->addLayout(buttons);
    Fit();
}

QString TInfoBoxDialog::Text() const {
    return Message->toPlainText();
}

void TInfoBoxDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown, the frame is known: fitted again, and placed over the owner inside the screen.
    Fit();
    const QRect room = screen()->availableGeometry();
    QRect frame(QPoint(), size() + FrameOf(*this));
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    frame.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center() : room.center());
    move(Inside(frame.left(), frame.width(), room.left(), room.right() + 1),
         Inside(frame.top(), frame.height(), room.top(), room.bottom() + 1));
}

// As wide as the main window (or a narrower owner, or screen) allows; as high
// as the text needs, up to the screen's height, beyond which the text scrolls
// and the buttons stay in sight.
void TInfoBoxDialog::Fit() {
    const QRect room = (parentWidget() ? parentWidget()->screen() : screen())->availableGeometry();
    const QSize frame = FrameOf(*this);
    int width = std::min(WindowWidth, room.width() - frame.width());
    if (const QWidget* owner = parentWidget())
        width = std::min(width, owner->window()->width());
    const int buttonHeight = std::max(ButtonHeight, Default->sizeHint().height());
    const int textWidth = width - 2 * Margin - IconSize - Spacing;
    Message->document()->setTextWidth(textWidth);
    const int textHeight = static_cast<int>(std::ceil(Message->document()->size().height()));
    const int textRoom = room.height() - frame.height() - 3 * Margin - buttonHeight;
    Message->setFixedHeight(std::max(IconSize, std::min(textHeight, textRoom)));
    setFixedSize(width, 3 * Margin + Message->height() + buttonHeight);
}

void InstallInfoBoxDialog() {
    SetInfoBoxHandler([](const std::string& text) {
        // What the operator was told is what the log must show afterwards.
        qCInfo(LogUi).noquote() << "message:" << QString::fromStdString(text);
        TInfoBoxDialog box(TInfoBoxDialog::TKind::Information, QString::fromStdString(text),
                           QApplication::activeWindow());
        box.exec();
    });
    SetQuestionBoxHandler([](const std::string& text) {
        TInfoBoxDialog box(TInfoBoxDialog::TKind::Question, QString::fromStdString(text),
                           QApplication::activeWindow());
        box.exec();
        return box.Yes();
    });
}

} // namespace kovrin
