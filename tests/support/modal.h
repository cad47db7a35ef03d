#pragma once
// Answering real modal windows (message boxes, the settings dialog) from inside
// their nested event loops.

#include <QString>
#include <functional>

class QWidget;

namespace kovrin::test {

// Runs Action once on the next modal widget that appears while the event loop
// runs; gives up after TimeoutMs.
void WhenModal(std::function<void(QWidget* modal)> action, int timeoutMs = 10000);
// Clicks the push button captioned Caption inside Modal with the mouse.
void ClickButton(QWidget* modal, const QString& caption);

} // namespace kovrin::test
