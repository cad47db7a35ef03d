#pragma once
// The fonts of both windows. Their fixed captions were laid out for Segoe UI;
// where it is missing its stand-in runs wider, so the stand-in is narrowed, and
// a caption that still does not fit its control is narrowed further or drawn
// smaller. Every width here is measured with the font really drawn.

#include <QFont>
#include <QStringList>

class QFontMetrics;
class QWidget;

namespace kovrin {

// Segoe UI at PixelSize; a stand-in for it is narrowed to 85 %.
QFont UiFont(int pixelSize, bool bold);

// The width Text needs when drawn: its advance, or its ink where that reaches
// further (a bold letter may stand past its advance, a thin one start left of it).
int CaptionWidth(const QFontMetrics& metrics, const QString& text);

// Font, narrowed step by step down to 70 % and then made smaller, until each of
// Captions fits Width; unchanged when they fit already.
QFont FitCaptions(QFont font, const QStringList& captions, int width);

// The width Widget gives its caption: a label's contents, a button's face
// inside its frame (and inside the shift of a pressed or checked tool button).
int CaptionRoom(const QWidget& widget);

// Narrows Widget's font (FitCaptions) until each of Captions fits its room.
void FitCaption(QWidget& widget, const QStringList& captions);

// Font at the largest pixel size up to MaxSize at which Text fits Width
// (6 px when none does).
QFont FitPixelSize(QFont font, const QString& text, int width, int maxSize);

} // namespace kovrin
