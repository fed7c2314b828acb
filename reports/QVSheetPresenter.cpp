/*
 * Implements the one-sheet presenter. Every presentation first passes canPresent; the controller
 * is then reparented to the presenter, stored in its slot and shown in a new QVSheetWindow. The
 * sheet's finished signal goes to sheetFinished, which empties both slots and deletes the sheet
 * and controller later. A lazy report fills the report slot with a loading controller, runs the
 * producer on a pool with a cancellation flag, and builds the result back on the main thread.
 * installLazyResult swaps it in only if that loading controller still holds the slot, and QPointer
 * guards drop results for a presenter or loading window already gone.
 */
#include "reports/QVSheetPresenter.h"

#include "platform/QVDispatch.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVLoadingReportViewController.h"

#include <QWidget>

QVSheetPresenter::QVSheetPresenter(std::function<QWidget *()> hostWindow, QObject *parent)
    : QObject(parent), hostWindow_(std::move(hostWindow))
{
}

QVSheetPresenter::~QVSheetPresenter()
{
    // A producer still running may stop early; its result is dropped anyway once `self` is null.
    if (producerCancellation_)
        producerCancellation_->cancel();
    // The controllers are children of this object and go with it; the
    // sheet holds their views, so it goes first.
    if (sheet_) {
        // Disconnected first, so no signal from the sheet reaches sheetFinished while the
        // presenter is being destroyed.
        sheet_->disconnect(this);
        delete sheet_.data();
    }
}

bool QVSheetPresenter::canPresent() const
{
    if (sheet_)
        return false;
    // An empty window callback and a null window both refuse.
    QWidget *window = hostWindow_ ? hostWindow_() : nullptr;
    // Another controller's sheet (About, Settings) takes the window too.
    return window && !QVAttachedSheet(window);
}

bool QVSheetPresenter::presentController(std::unique_ptr<QVSheetController> controller, Slot slot,
                                         const QString &title, QSize size)
{
    // On refusal the unique_ptr still owns the controller and deletes it on return.
    if (!controller || !canPresent())
        return false;
    // From here the Qt parent owns it, until sheetFinished's deleteLater or the presenter's
    // destruction.
    QVSheetController *shown = controller.release();
    shown->setParent(this);
    auto *sheet = new QVSheetWindow(title, size);
    sheet->setContentView(shown->view());
    (slot == Slot::SpecialFeatures ? specialFeaturesController_ : visualReportController_) = shown;
    sheet_ = sheet;
    // Must follow the assignment of sheet_, because the handler captures the sheet current at the
    // time of the call.
    shown->setCloseHandler(closeHandlerForCurrentSheet());
    QPointer<QVSheetPresenter> self(this);
    // Escape and the close request go through the controller's own close action rather than ending
    // the sheet directly.
    sheet->setDismissHandler([self] {
        if (self && self->shownController())
            self->shownController()->close(nullptr);
    });
    // The only place the slots are emptied after a normal end.
    connect(sheet, &QDialog::finished, this, &QVSheetPresenter::sheetFinished);
    QVBeginSheet(sheet, hostWindow_());
    return true;
}

bool QVSheetPresenter::presentLazyReport(const QString &title, const std::optional<QString> &subtitle, QSize size,
                                         ReportProducer producer, ProducerReads reads)
{
    if (!canPresent())
        return false;
    auto loading = std::make_unique<QVLoadingReportViewController>(title, subtitle);
    QPointer<QVSheetController> weakLoading(loading.get());
    // If refused, the loading controller is deleted here and the producer never runs.
    if (!presentController(std::move(loading), Slot::VisualReport, title, size))
        return false;
    const QVCancellationFlag cancellation;
    // Kept so sheetFinished and the destructor can raise it; the producer receives its own copy.
    producerCancellation_ = cancellation;
    QPointer<QVSheetPresenter> self(this);
    auto produce = [self, weakLoading, cancellation, producer = std::move(producer)] {
        // A null producer gives a null builder, which installLazyResult shows as "unavailable".
        ReportBuilder builder = producer ? producer(cancellation) : ReportBuilder();
        QVDispatchMain([self, weakLoading, builder = std::move(builder)] {
            if (self && weakLoading)
                self->installLazyResult(weakLoading.data(), builder);
        });
    };
    if (reads == ProducerReads::History)
        QVDispatchHistoryRead(std::move(produce));
    else
        QVDispatchUserInitiated(std::move(produce));
    return true;
}

// The result goes in only where its loading window still waits for it in
// the sheet shown now.
void QVSheetPresenter::installLazyResult(QVSheetController *loading, const ReportBuilder &builder)
{
    // A result is dropped when another controller has replaced the loading window in the report
    // slot, or when the sheet no longer has a parent.
    if (visualReportController_ != loading || !QVSheetParent(sheet_))
        return;
    // An empty builder and a builder returning null both end in the unavailable message.
    std::unique_ptr<QVSheetController> report = builder ? builder() : nullptr;
    if (!report) {
        if (auto *waiting = qobject_cast<QVLoadingReportViewController *>(loading))
            waiting->showReportUnavailable();
        return;
    }
    QVSheetController *shown = report.release();
    shown->setParent(this);
    shown->setCloseHandler(closeHandlerForCurrentSheet());
    visualReportController_ = shown;
    sheet_->setContentView(shown->view());
    // The loading controller is deleted later, after its view has been replaced in the sheet.
    loading->deleteLater();
}

std::function<void()> QVSheetPresenter::closeHandlerForCurrentSheet() const
{
    // Held weakly, so a handler that outlives its sheet does nothing.
    QPointer<QVSheetWindow> sheet(sheet_);
    return [sheet] {
        if (sheet)
            sheet->endSheet();
    };
}

void QVSheetPresenter::endSheet()
{
    if (sheet_)
        sheet_->endSheet();
}

QVSheetController *QVSheetPresenter::shownController() const
{
    return specialFeaturesController_ ? specialFeaturesController_.data() : visualReportController_.data();
}

void QVSheetPresenter::sheetFinished()
{
    // Closing the loading window raises the flag before dropping the stored copy.
    if (producerCancellation_) {
        producerCancellation_->cancel();
        producerCancellation_.reset();
    }
    // The controller is read before the slots are cleared, since shownController reads them.
    QVSheetWindow *sheet = sheet_.data();
    QVSheetController *controller = shownController();
    specialFeaturesController_ = nullptr;
    visualReportController_ = nullptr;
    sheet_ = nullptr;
    if (controller)
        controller->deleteLater();
    if (sheet) {
        sheet->disconnect(this);
        // Deleted later because this runs inside the sheet's own finished emission.
        sheet->deleteLater();
    }
    // The slots are already empty when listeners run.
    emit sheetDidEnd();
}
