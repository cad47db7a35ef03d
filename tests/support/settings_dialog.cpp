#include "support/settings_dialog.h"

#include "support/keys.h"
#include "ui/box_keys.h"
#include "ui/frm_ayar.h"
#include "ui/frm_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kovrin::test {

SettingsDialogAnswer::SettingsDialogAnswer(std::function<void(TFrmAyar&)> answer)
    : answer_(std::move(answer)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<TFrmAyar*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll_.stop();
        shown_ = true;
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        answer_(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the settings dialog is still open after the answer";
            dialog->AllowClose = true;
            dialog->reject();
        }
    });
    poll_.start();
}

SettingsDialogAnswer::~SettingsDialogAnswer() = default;

void TypeInto(QLineEdit* edit, const std::string& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    OperatorKey(edit, Qt::Key_A, {}, Qt::ControlModifier);
    OperatorKey(edit, Qt::Key_Backspace);
    const QString characters = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const bool pair = characters.at(i).isHighSurrogate() && i + 1 < characters.size();
        OperatorKey(edit, Qt::Key_unknown, characters.mid(i, pair ? 2 : 1));
        if (pair)
            ++i;
    }
    // An operator's key waits a moment, in case a scan's burst follows it.
    if (auto* main = qobject_cast<TFrmMain*>(edit->window()->parentWidget())) {
        EXPECT_TRUE(QTest::qWaitFor([main] { return main->BoxKeys().Held() == 0; }, 5000));
    }
}

void PressTamam(TFrmAyar& dialog) {
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
}

void PressEscape(TFrmAyar& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

ConGlyphLog::ConGlyphLog(TFrmMain& window)
    : connection_(QObject::connect(&window, &TFrmMain::ConGlyphChanged,
                                   [this](TConGlyph index) {
                                       if (index != last_)
                                           seen_.push_back(index);
                                       last_ = index;
                                   })),
      last_(window.ConGlyph()) {}

ConGlyphLog::~ConGlyphLog() {
    QObject::disconnect(connection_);
}

std::vector<TConGlyph> ConGlyphLog::Take() {
    return std::exchange(seen_, {});
}

} // namespace kovrin::test
