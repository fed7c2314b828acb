/*
 * Styles a push button as a flat red pill through one style sheet, deriving the pressed and
 * disabled shades from the desktop's red.
 */
#include "widgets/QVStyleDeleteQueueButton.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"

#include <QPushButton>

namespace {

constexpr int buttonHeight = 24;

QString rgb(const QColor &color)
{
    // Only the red, green and blue channels are written, so the colour's alpha does not reach the
    // sheet.
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

} // namespace

void QVStyleDeleteQueueButton(QPushButton *button)
{
    const QColor red = QVSystemRedColor();
    // Flat drops the native bezel; the sheet then draws the whole button.
    button->setFlat(true);
    button->setFont(QVPixelFont(13, QFont::Medium));
    button->setFixedHeight(buttonHeight);
    // A keyboard user sees where the focus is by a light ring.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                                         "border-radius: 7px; padding: 0 14px; }"
                                         "QPushButton:pressed { background-color: %2; }"
                                         "QPushButton:disabled { background-color: %3; color: rgba(255,255,255,128); }"
                                         "QPushButton:focus { border: 2px solid rgba(255,255,255,150); }")
                              .arg(rgb(red), rgb(red.darker(125)), rgb(red.darker(180))));
}
