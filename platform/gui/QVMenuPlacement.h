#pragma once
// Where a pop-up menu opened from a button goes: below the button at its
// left edge, or right above it where the screen has no room below. Left to
// itself Qt pushes a menu that runs off the screen's bottom up over the
// button that opened it.

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// The top-left corner of a menu of `menuSize` for a button at `button` on a
// screen whose free area is `screen` (all in global coordinates).
QPoint QVMenuPositionBelow(const QRect &button, QSize menuSize, const QRect &screen);

// Pops `menu` up below `button`, or above it where it fits only there.
void QVPopUpMenuBelow(QMenu *menu, QWidget *button);
