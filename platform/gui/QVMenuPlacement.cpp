/*
 * Opens a button's pop-up menu at a spot worked out in global coordinates. QVPopUpMenuBelow
 * measures the button and the screen's free area, and QVMenuPositionBelow picks below or above.
 */
#include "platform/gui/QVMenuPlacement.h"

#include <QMenu>
#include <QScreen>
#include <QWidget>

QPoint QVMenuPositionBelow(const QRect &button, QSize menuSize, const QRect &screen)
{
    const QPoint below(button.left(), button.bottom() + 1);
    // QRect::bottom() is one short of the edge, hence the +1. For example, with a free area ending
    // at bottom 1079, a button ending at 999 and a menu 80 tall, 1000 + 80 = 1080 <= 1080, so the
    // menu fits below.
    const bool fitsBelow = below.y() + menuSize.height() <= screen.bottom() + 1;
    const bool fitsAbove = button.top() - menuSize.height() >= screen.top();
    // Below is kept when neither side fits.
    if (!fitsBelow && fitsAbove)
        return QPoint(button.left(), button.top() - menuSize.height());
    return below;
}

void QVPopUpMenuBelow(QMenu *menu, QWidget *button)
{
    const QRect buttonRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QScreen *screen = button->screen();
    menu->popup(screen ? QVMenuPositionBelow(buttonRect, menu->sizeHint(), screen->availableGeometry())
                       : buttonRect.bottomLeft() + QPoint(0, 1));
}
