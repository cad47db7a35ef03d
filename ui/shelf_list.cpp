#include "ui/shelf_list.h"

#include "ui/ui_font.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>

namespace kovrin {
namespace {

// Where the list stands in the main window: below the shelf line, down to the
// scanner input line.
constexpr QRect ListArea(0, 79, 240, 150);
constexpr int Margin = 4;
constexpr int TotalsHeight = 20;

enum TLineRole { BarcodeRole = Qt::UserRole, QuantityRole };

QString Ui(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Two lines per row: the product name, then the barcode with the quantity at
// the right.
class TLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), TShelfList::RowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect, selected ? QColor(0xD8, 0xE4, 0xFF) : QColor(Qt::white));
        painter->setPen(QColor(0xC0, 0xC0, 0xC0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The cross that takes the row back, at its right end.
        const QRect cross(option.rect.right() - TShelfList::RemoveWidth + 1, option.rect.top(),
                          TShelfList::RemoveWidth, option.rect.height() - 1);
        painter->fillRect(cross.adjusted(4, 6, -4, -6), QColor(0xFF, 0xE0, 0xE0));
        painter->setFont(UiFont(15, true));
        painter->setPen(QColor(0xC0, 0x00, 0x00));
        painter->drawText(cross, Qt::AlignCenter, QStringLiteral("✕"));
        const QRect area = option.rect.adjusted(Margin, 1, -Margin - TShelfList::RemoveWidth, -2);
        const int half = area.height() / 2;
        const QRect top(area.left(), area.top(), area.width(), half);
        const QRect bottom(area.left(), area.top() + half, area.width(), area.height() - half);

        const QString quantity = index.data(QuantityRole).toString();
        QFont quantityFont = UiFont(15, true);
        painter->setFont(quantityFont);
        const int quantityWidth = QFontMetrics(quantityFont).horizontalAdvance(quantity);
        painter->setPen(Qt::black);
        painter->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, quantity);

        const QFont nameFont = UiFont(13, true);
        painter->setFont(nameFont);
        painter->setPen(QColor(0x00, 0x80, 0x00));
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight,
                                                            top.width()));
        painter->setFont(UiFont(13, false));
        painter->setPen(QColor(0x00, 0x00, 0xFF));
        painter->drawText(bottom.adjusted(0, 0, -quantityWidth - Margin, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(BarcodeRole).toString());
        painter->restore();
    }
};

} // namespace

TShelfList::TShelfList(QWidget* parent, QWidget* trigger)
    : QWidget(parent), List(new QListWidget(this)), trigger_(trigger) {
    setGeometry(ListArea);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
    List->setGeometry(rect().adjusted(0, 0, 0, -TotalsHeight));
    Totals = new QLabel(this);
    Totals->setGeometry(0, height() - TotalsHeight, width(), TotalsHeight);
    Totals->setFont(UiFont(12, true));
    Totals->setAlignment(Qt::AlignCenter);
    List->setFrameShape(QFrame::Box);
    List->setItemDelegate(new TLineDelegate(List));
    List->setUniformItemSizes(true);
    List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scanner types into the input line: the list never takes the focus.
    List->setFocusPolicy(Qt::NoFocus);
    List->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 18px; }"));
    QScroller::grabGesture(List->viewport(), QScroller::TouchGesture);
    connect(List, &QListWidget::clicked, this, [this](const QModelIndex& index) {
        // The cross at the right end takes the row back; the rest chooses it.
        if (lastTap_.x() >= List->viewport()->width() - RemoveWidth)
            Remove(index.row());
        else
            Choose(index.row());
    });
    List->viewport()->installEventFilter(this);
    hide();
    trigger_->installEventFilter(this);
}

TShelfList::~TShelfList() {
    qApp->removeEventFilter(this);
}

void TShelfList::Open() {
    lines_ = Lines ? Lines() : std::vector<TShelfLine>{};
    List->clear();
    for (const TShelfLine& line : lines_) {
        auto* item = new QListWidgetItem(Ui(line.STOKADI.empty() ? line.BARKOD1 : line.STOKADI));
        item->setData(BarcodeRole, Ui(line.BARKOD1));
        item->setData(QuantityRole, QString::number(line.MIKTAR));
        List->addItem(item);
    }
    if (lines_.empty()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(ShelfEmptyText));
        item->setFlags(Qt::NoItemFlags);
        List->addItem(item);
    }
    int packages = 0;
    for (const TShelfLine& line : lines_)
        packages += line.MIKTAR;
    Totals->setText(
        QString::fromUtf8(ShelfTotalsText).arg(static_cast<int>(lines_.size())).arg(packages));
    List->scrollToTop();
    show();
    raise();
    // While open it watches every tap and key of the window, to close.
    qApp->installEventFilter(this);
}

void TShelfList::Close() {
    // After a tap that closed it the filter stays for the tap's release.
    if (!swallowRelease_)
        qApp->removeEventFilter(this);
    hide();
}

void TShelfList::Choose(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= lines_.size())
        return;
    const TShelfLine line = lines_[static_cast<std::size_t>(row)];
    Close();
    if (OnChosen)
        OnChosen(line);
}

void TShelfList::Remove(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= lines_.size())
        return;
    const TShelfLine line = lines_[static_cast<std::size_t>(row)];
    Close();
    if (OnRemove && OnRemove(line))
        Open();
}

bool TShelfList::InThisWindow(QObject* object) const {
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == window();
}

bool TShelfList::InsideList(QObject* object) const {
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && (widget == this || isAncestorOf(widget));
}

bool TShelfList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        lastTap_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (swallowRelease_ && !IsOpen()) {
        // The release ends the tap that closed the list: the widget under it
        // (the title band opens the status box) never saw the press.
        if (event->type() != QEvent::MouseButtonRelease &&
            event->type() != QEvent::MouseButtonPress)
            return false;
        swallowRelease_ = false;
        qApp->removeEventFilter(this);
        return event->type() == QEvent::MouseButtonRelease;
    }
    if (watched == trigger_ && !IsOpen()) {
        // Opened at the release of a tap that began here: the press goes on to
        // the label's parents, which count as elsewhere once the list is open.
        if (event->type() == QEvent::MouseButtonPress)
            triggerPressed_ = true;
        else if (event->type() == QEvent::MouseButtonRelease && triggerPressed_)
            Open();
        if (event->type() == QEvent::MouseButtonRelease)
            triggerPressed_ = false;
        return false;
    }
    // Taps and keys meant for another window (a message box) are none of the list's.
    if (!IsOpen() || !InThisWindow(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (InsideList(watched))
            return false;
        // A tap elsewhere only closes the list, as outside a menu.
        swallowRelease_ = true;
        Close();
        return true;
    case QEvent::KeyPress:
        Close();
        // Esc only closes it; any other key is a scan, which goes on as usual.
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    default:
        return false;
    }
}

} // namespace kovrin
