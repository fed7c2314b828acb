/*
 * Attaches dialogs to windows as window-modal sheets and finds them again. A sheet counts only
 * while it is a visible, window-modal top-level child of its window.
 */
#include "platform/gui/QVSheet.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QPushButton>

void QVBeginSheet(QDialog *sheet, QWidget *window)
{
    // Reparenting resets the window flags: keep the sheet's hints (a sheet
    // without a close button stays without one).
    if (sheet->parentWidget() != window)
        sheet->setParent(window, (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

QDialog *QVAttachedSheet(const QWidget *window)
{
    if (!window)
        return nullptr;
    // Only direct children are checked, so a dialog nested deeper is not found.
    const auto dialogs = window->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs) {
        if (QVSheetParent(dialog) == window)
            return dialog;
    }
    return nullptr;
}

QWidget *QVSheetParent(const QDialog *sheet)
{
    // A hidden or non-window-modal dialog has no sheet parent.
    if (!sheet || !sheet->isWindow() || !sheet->isVisible() || sheet->windowModality() != Qt::WindowModal)
        return nullptr;
    return sheet->parentWidget();
}

QPushButton *QVEscapeButton(const QList<QPushButton *> &endingButtons)
{
    for (QPushButton *button : endingButtons) {
        // For example, "Open" and "Cancel" give Cancel, "OK" alone gives OK, and "Yes" and "No"
        // give none.
        if (button->text() == QLatin1String("Cancel"))
            return button;
    }
    return endingButtons.size() == 1 ? endingButtons.first() : nullptr;
}

QDialog *QVNewSheetShowing(QWidget *content, const QString &title, QSize size)
{
    // The dialog has no parent until QVBeginSheet gives it a window; the layout takes ownership of
    // `content`.
    auto *sheet = new QDialog;
    sheet->setWindowTitle(title);
    sheet->resize(size);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return sheet;
}
