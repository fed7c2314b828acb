#pragma once
// Sheets: dialogs attached to a window, window-modal, one per window at a
// time. Whether a window has a sheet is read from the window itself, so
// sheets begun by any controller count.

class QDialog;
class QWidget;

// Attaches `sheet` to `window` and shows it window-modal. The caller checks
// QVAttachedSheet first where a second sheet must not appear.
void QVBeginSheet(QDialog *sheet, QWidget *window);

// The sheet now shown on `window`, or null.
QDialog *QVAttachedSheet(const QWidget *window);

// The window `sheet` is shown on as a sheet, or null when it is not shown
// as one.
QWidget *QVSheetParent(const QDialog *sheet);
