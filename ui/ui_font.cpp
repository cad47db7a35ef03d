#include "ui/ui_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

namespace kovrin {
namespace {

constexpr int StandInStretch = 85;
constexpr int MinStretch = 70;
constexpr int MinPixelSize = 6;

bool Fits(const QFont& font, const QStringList& captions, int width) {
    const QFontMetrics metrics(font);
    return std::all_of(captions.begin(), captions.end(), [&](const QString& caption) {
        return CaptionWidth(metrics, caption) <= width;
    });
}

} // namespace

QFont UiFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    if (QFontInfo(font).family() != font.family())
        font.setStretch(StandInStretch);
    return font;
}

int CaptionWidth(const QFontMetrics& metrics, const QString& text) {
    const QRect ink = metrics.boundingRect(text);
    return std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(0, ink.left());
}

QFont FitCaptions(QFont font, const QStringList& captions, int width) {
    // Narrower letters first: the caption keeps the height of its neighbours.
    int stretch = font.stretch() > 0 ? font.stretch() : 100;
    while (!Fits(font, captions, width) && stretch > MinStretch)
        font.setStretch(--stretch);
    int size = font.pixelSize();
    while (!Fits(font, captions, width) && size > MinPixelSize)
        font.setPixelSize(--size);
    return font;
}

int CaptionRoom(const QWidget& widget) {
    const QStyle* style = widget.style();
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (qobject_cast<const QToolButton*>(&widget)) {
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget);
        const int shift = style->pixelMetric(QStyle::PM_ButtonShiftHorizontal, nullptr, &widget);
        return widget.width() - 2 * frame - shift;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    return widget.contentsRect().width();
}

void FitCaption(QWidget& widget, const QStringList& captions) {
    widget.setFont(FitCaptions(widget.font(), captions, CaptionRoom(widget)));
}

QFont FitPixelSize(QFont font, const QString& text, int width, int maxSize) {
    int size = maxSize;
    for (; size > MinPixelSize; --size) {
        font.setPixelSize(size);
        if (CaptionWidth(QFontMetrics(font), text) <= width)
            return font;
    }
    font.setPixelSize(MinPixelSize);
    return font;
}

} // namespace kovrin
