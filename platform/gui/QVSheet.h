#pragma once
// Sheets: dialogs attached to a window, window-modal, one per window at a
// time. Whether a window has a sheet is read from the window itself, so
// sheets begun by any controller count.

#include <QList>
#include <QSize>

class QDialog;
class QPushButton;
class QString;
class QWidget;

// A new sheet titled `title`, `size` large, that shows `content` edge to
// edge (a controller's view).
QDialog *QVNewSheetShowing(QWidget *content, const QString &title, QSize size);

// Attaches `sheet` to `window` and shows it window-modal. The caller checks
// QVAttachedSheet first where a second sheet must not appear.
void QVBeginSheet(QDialog *sheet, QWidget *window);

// The sheet now shown on `window`, or null.
QDialog *QVAttachedSheet(const QWidget *window);

// The window `sheet` is shown on as a sheet, or null when it is not shown
// as one.
QWidget *QVSheetParent(const QDialog *sheet);

// The button that Escape and the window's close button press on a sheet or
// alert, given the buttons that end it: the one titled "Cancel"; else, where
// one button is the only way out (an information-only sheet such as About,
// Help or a notice), that button; else none, so that Escape never picks one
// of two real choices.
QPushButton *QVEscapeButton(const QList<QPushButton *> &endingButtons);
