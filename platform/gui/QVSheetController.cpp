/*
 * Builds a sheet's view on first use and ties a controller to the sheet window that shows it.
 * view() loads the view once and filters its events so viewDidAppear runs on every Show.
 * QVBeginControllerSheet wires both ends so that closing takes one route: the sheet's Escape or
 * close request calls the controller's close, its close handler calls endSheet, and finished then
 * schedules both objects for deletion.
 */
#include "platform/gui/QVSheetController.h"

#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"

#include <QEvent>
#include <QWidget>

QVSheetController::QVSheetController(QObject *parent) : QObject(parent) {}

QVSheetController::~QVSheetController()
{
    // The filter comes off first so the view's own teardown events never reach a controller that
    // is mid-destruction.
    if (view_)
        view_->removeEventFilter(this);
    // When the sheet window has already deleted the view, the QPointer is null and deleting it
    // does nothing.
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

QVSheetWindow *QVBeginControllerSheet(QVSheetController *controller, QObject *owner, QWidget *window,
                                      const QString &title, QSize size, std::function<void()> ended)
{
    auto *sheet = new QVSheetWindow(title, size);
    sheet->setContentView(controller->view());
    controller->setParent(owner);
    QPointer<QVSheetWindow> weakSheet(sheet);
    // Both handlers hold QPointers because either object can be deleted first; a late call then
    // does nothing.
    controller->setCloseHandler([weakSheet] {
        if (weakSheet)
            weakSheet->endSheet();
    });
    sheet->setDismissHandler([weakController = QPointer<QVSheetController>(controller)] {
        if (weakController)
            weakController->close(nullptr);
    });
    // The slot runs in owner's context, so it is dropped with owner. deleteLater is used because
    // finished is emitted from inside the sheet's own done().
    QObject::connect(sheet, &QDialog::finished, owner, [sheet, controller, ended = std::move(ended)] {
        if (ended)
            ended();
        sheet->deleteLater();
        controller->deleteLater();
    });
    QVBeginSheet(sheet, window);
    return sheet;
}
