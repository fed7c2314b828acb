#include "platform/gui/QVSheetController.h"

#include <QEvent>
#include <QWidget>

QVSheetController::QVSheetController(QObject *parent) : QObject(parent) {}

QVSheetController::~QVSheetController()
{
    if (view_)
        view_->removeEventFilter(this);
    delete view_.data();
}

QWidget *QVSheetController::view()
{
    if (!view_) {
        view_ = loadView();
        view_->installEventFilter(this);
    }
    return view_.data();
}

void QVSheetController::close(QObject *)
{
    if (closeHandler_) {
        // A copy: the handler may replace or clear itself.
        const std::function<void()> handler = closeHandler_;
        handler();
    }
}

bool QVSheetController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::Show)
        viewDidAppear();
    return QObject::eventFilter(watched, event);
}
