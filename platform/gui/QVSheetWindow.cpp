/*
 * Hosts one content view in a zero-margin layout and sends every attempt to close the dialog to
 * the dismiss handler: Escape through reject and the window manager through closeEvent. Only
 * endSheet calls done().
 */
#include "platform/gui/QVSheetWindow.h"

#include "platform/gui/QVSheet.h"

#include <QCloseEvent>
#include <QVBoxLayout>

QVSheetWindow::QVSheetWindow(const QString &title, QSize size, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), layout_(new QVBoxLayout(this))
{
    setWindowTitle(title);
    setAccessibleName(title);
    resize(size);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void QVSheetWindow::setContentView(QWidget *view)
{
    if (view == content_)
        return;
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        // Unparenting keeps the old view alive when this sheet is deleted; its controller still
        // owns it.
        content_->setParent(nullptr);
    }
    content_ = view;
    if (view) {
        layout_->addWidget(view);
        view->show();
    }
}

void QVSheetWindow::endSheet()
{
    if (QVSheetParent(this))
        done(QDialog::Accepted);
}

void QVSheetWindow::reject()
{
    dismiss();
}

void QVSheetWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open; ending it is left to the handler.
    event->ignore();
    dismiss();
}

void QVSheetWindow::dismiss()
{
    if (dismissHandler_) {
        // The handler is copied before the call, as it may replace or clear dismissHandler_.
        const std::function<void()> handler = dismissHandler_;
        handler();
    }
}
