#pragma once
// The browser's one sheet slot and its presenters: the tools and reports
// of the Tools menu each show as a sheet on the browser's window, one at a
// time. A request while a sheet is up is ignored (no message, no sound),
// as is one while the browser has no window to show it on.
//
// Three ways in:
//  - presentController: a file finder (the finder slot) or a report that is
//    ready (the report slot), in a new sheet;
//  - presentLazyVisualReportWithTitle: the loading window at once, while a
//    producer runs on the user-initiated pool; what it produced then
//    replaces the loading window in the same sheet. Qt makes widgets on the
//    GUI thread only, so a producer has two steps: a background step that
//    returns a plain value (the report's data, or its error) and a
//    main-thread step that builds the controller from it.
// A result that arrives after its loading window closed, or after another
// sheet took its place, is dropped; closing the loading window also raises
// the producer's cancellation flag so it can stop early.
//
// The presenter installs each controller's close handler: it ends the
// sheet, which empties the slot. Escape and the window's close request go
// to the shown controller's Close action. Main thread only.

#include "platform/QVCancellationFlag.h"
#include "platform/gui/QVSheetController.h"
#include "platform/gui/QVSheetWindow.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

class QVSheetPresenter : public QObject {
    Q_OBJECT
public:
    // Which of the browser's two slots a controller fills.
    enum class Slot {
        SpecialFeatures, // a file finder
        VisualReport,    // a report, or the loading window before it
    };

    // The main-thread step of a lazy report: builds its controller (or
    // null when there is nothing to show).
    using ReportBuilder = std::function<std::unique_ptr<QVSheetController>()>;
    // The background step: does the work and returns the main-thread step.
    using ReportProducer = std::function<ReportBuilder(const QVCancellationFlag &cancelled)>;

    // `hostWindow` answers the window sheets are shown on, or null while
    // there is none.
    explicit QVSheetPresenter(std::function<QWidget *()> hostWindow, QObject *parent = nullptr);
    ~QVSheetPresenter() override;

    // The sheet shown now, or null ("special features": the Tools menu's
    // tools). While it is set, every presenter refuses.
    QVSheetWindow *specialFeaturesSheet() const { return sheet_.data(); }
    // The controller in the sheet by slot; at most one is set, and only
    // while a sheet is shown.
    QVSheetController *specialFeaturesController() const { return specialFeaturesController_.data(); }
    QVSheetController *visualReportController() const { return visualReportController_.data(); }
    // Whether a presenter called now would show its sheet.
    bool canPresent() const;

    // Shows `controller` in a new sheet titled `title`, `size` large, and
    // keeps it in `slot` until the sheet ends. False (the controller is
    // then deleted) when refused.
    bool presentController(std::unique_ptr<QVSheetController> controller, Slot slot, const QString &title,
                           QSize size);

    // Where a producer runs: with the other reads of the scan, or, for one
    // that opens earlier scans in History (a file there may keep an open
    // waiting), on History's own pool, away from the threads a cleanup's
    // steps need.
    enum class ProducerReads { Scan, History };

    // The loading window, then the report `producer` makes (see above).
    // False when refused: the producer is then never run.
    bool presentLazyReport(const QString &title, const std::optional<QString> &subtitle, QSize size,
                           ReportProducer producer, ProducerReads reads = ProducerReads::Scan);

    // The same from the two steps: `produce(const QVCancellationFlag &)`
    // runs on the pool and returns a plain value; `build(Value)` runs on
    // the main thread and returns std::unique_ptr<QVSheetController>.
    template <class Produce, class Build>
    bool presentLazyVisualReportWithTitle(const QString &title, const std::optional<QString> &subtitle, QSize size,
                                          Produce produce, Build build, ProducerReads reads = ProducerReads::Scan)
    {
        using Value = std::decay_t<std::invoke_result_t<Produce &, const QVCancellationFlag &>>;
        return presentLazyReport(
            title, subtitle, size,
            [produce = std::move(produce), build = std::move(build)](const QVCancellationFlag &cancelled) mutable {
                auto value = std::make_shared<Value>(produce(cancelled));
                return ReportBuilder([value, build]() mutable -> std::unique_ptr<QVSheetController> {
                    return build(std::move(*value));
                });
            },
            reads);
    }

    // A close handler for the sheet shown now: it ends that sheet (and
    // nothing once the sheet has gone). Holds the sheet weakly.
    std::function<void()> closeHandlerForCurrentSheet() const;

    // Ends the sheet shown now, if any.
    void endSheet();

signals:
    // The slot was emptied: the sheet ended.
    void sheetDidEnd();

private:
    void sheetFinished();
    void installLazyResult(QVSheetController *loading, const ReportBuilder &builder);
    QVSheetController *shownController() const;

    std::function<QWidget *()> hostWindow_;
    QPointer<QVSheetWindow> sheet_;
    QPointer<QVSheetController> specialFeaturesController_;
    QPointer<QVSheetController> visualReportController_;
    std::optional<QVCancellationFlag> producerCancellation_;
};
