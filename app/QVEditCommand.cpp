/*
 * Decides, by the kind of widget that has the focus, whether an Edit command applies now, and
 * performs it by invoking the widget's slot of the same name through Qt's meta-object system. Line
 * edits, rich and plain text views and item views each follow their own rules. Any other widget,
 * or no focus widget at all, can perform nothing, so perform never invokes a slot on it.
 */
#include "app/QVEditCommand.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool clipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

bool canPerformInLineEdit(QVEditCommand::Command command, const QLineEdit *edit)
{
    switch (command) {
    case QVEditCommand::Undo: return edit->isUndoAvailable();
    case QVEditCommand::Redo: return edit->isRedoAvailable();
    // Only Normal echo mode allows Cut and Copy, so a Password field with a selection offers
    // neither.
    case QVEditCommand::Cut: return edit->hasSelectedText() && !edit->isReadOnly() && edit->echoMode() == QLineEdit::Normal;
    case QVEditCommand::Copy: return edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal;
    case QVEditCommand::Paste: return !edit->isReadOnly() && clipboardHasText();
    case QVEditCommand::SelectAll: return !edit->text().isEmpty();
    }
    return false;
}

template <class TextView>
bool canPerformInTextView(QVEditCommand::Command command, const TextView *view)
{
    const bool hasSelection = view->textCursor().hasSelection();
    switch (command) {
    // A read-only view offers no Undo or Redo even when its document has history.
    case QVEditCommand::Undo: return !view->isReadOnly() && view->document()->isUndoAvailable();
    case QVEditCommand::Redo: return !view->isReadOnly() && view->document()->isRedoAvailable();
    case QVEditCommand::Cut: return hasSelection && !view->isReadOnly();
    case QVEditCommand::Copy: return hasSelection;
    case QVEditCommand::Paste: return !view->isReadOnly() && clipboardHasText();
    case QVEditCommand::SelectAll: return !view->document()->isEmpty();
    }
    return false;
}

bool canPerformInItemView(QVEditCommand::Command command, const QAbstractItemView *view)
{
    // Only Select All is offered, and only with a model and a selection mode of MultiSelection or
    // later in the enum (Multi, Extended, Contiguous); a SingleSelection list cannot select all.
    return command == QVEditCommand::SelectAll && view->model()
        && view->selectionMode() >= QAbstractItemView::MultiSelection;
}

// These strings must name slots the target widgets have, since perform invokes them by name.
const char *slotName(QVEditCommand::Command command)
{
    switch (command) {
    case QVEditCommand::Undo: return "undo";
    case QVEditCommand::Redo: return "redo";
    case QVEditCommand::Cut: return "cut";
    case QVEditCommand::Copy: return "copy";
    case QVEditCommand::Paste: return "paste";
    case QVEditCommand::SelectAll: return "selectAll";
    }
    return "";
}

} // namespace

bool QVEditCommand::canPerform(Command command, QWidget *target)
{
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        return canPerformInLineEdit(command, edit);
    if (auto *text = qobject_cast<QTextEdit *>(target))
        return canPerformInTextView(command, text);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        return canPerformInTextView(command, plain);
    if (auto *items = qobject_cast<QAbstractItemView *>(target))
        return canPerformInItemView(command, items);
    return false;
}

void QVEditCommand::perform(Command command, QWidget *target)
{
    if (canPerform(command, target))
        QMetaObject::invokeMethod(target, slotName(command));
}
