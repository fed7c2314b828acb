// The browser's sheet slot: one sheet at a time on a real window, closed
// only through the controller's Close action, and reports produced on the
// pool that land in their loading window's sheet or nowhere.

#include "reports/QVSheetPresenter.h"

#include "appearance/QVSpinner.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVLoadingReportViewController.h"
#include "support/QVTestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Exercises QVSheetPresenter, which keeps at most one sheet on the window its callback returns;
// the VisualReport and SpecialFeatures slots share that one sheet. FakeReport is a bare controller
// with an empty view that counts its appearances. A lazy report first shows a loading controller,
// runs its producer on a pool with a cancellation flag, then builds the real controller on the
// main thread and swaps it into the same sheet, unless the loading window was closed first.
// Producers held at a gate let the tests check refusals, cancellation and which threads stay free.
class FakeReport : public QVSheetController {
public:
    // Incremented by viewDidAppear, so a test can see that presenting made the view appear exactly
    // once.
    int appearances = 0;

protected:
    QWidget *loadView() override
    {
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("fakeReport"));
        return view;
    }
    void viewDidAppear() override { ++appearances; }
};

// The data a fake producer hands from the pool to the main thread.
struct ReportData {
    int rows = 0;
};

class SheetPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        // The gate is opened first, because a producer still waiting on it would otherwise stall
        // the wait for background work.
        if (gate)
            gate->open();
        QVWaitForBackgroundWork();
        QCoreApplication::processEvents();
    }

    // Runs the pool's work to its end and delivers what it posted.
    static void finishBackgroundWork()
    {
        QVWaitForBackgroundWork();
        QCoreApplication::processEvents();
        // A second pass delivers events that were posted while the first pass ran.
        QCoreApplication::processEvents();
    }

    QWidget window;
    bool hasWindow = true;
    // The window callback returns null while hasWindow is false, which is how a test makes the
    // presenter refuse.
    QVSheetPresenter presenter{[this] { return hasWindow ? &window : nullptr; }};
    // Shared, so producer lambdas that capture it stay valid even after the test body ends.
    std::shared_ptr<qvtest::Gate> gate = std::make_shared<qvtest::Gate>();
};

TEST_F(SheetPresenterTest, ShowsOneSheetAtATimeAndOpensAgainOnceItEnded)
{
    auto first = std::make_unique<FakeReport>();
    QPointer<FakeReport> shown(first.get());
    ASSERT_TRUE(presenter.presentController(std::move(first), QVSheetPresenter::Slot::VisualReport,
                                            QStringLiteral("Report"), QSize(700, 500)));
    // specialFeaturesSheet returns the one sheet whichever slot filled it, even the visual report
    // here.
    QVSheetWindow *sheet = presenter.specialFeaturesSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QVAttachedSheet(&window), sheet);
    EXPECT_EQ(QVSheetParent(sheet), &window);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Report"));
    EXPECT_EQ(sheet->contentView(), shown->view());
    EXPECT_EQ(presenter.visualReportController(), shown.data());
    EXPECT_EQ(presenter.specialFeaturesController(), nullptr);
    EXPECT_EQ(shown->appearances, 1);

    // A second request of any kind is ignored; a refused controller goes.
    auto second = std::make_unique<FakeReport>();
    QPointer<FakeReport> refused(second.get());
    // The presenter takes ownership even when it refuses, and destroys the controller, which is
    // why the QPointer is null.
    EXPECT_FALSE(presenter.presentController(std::move(second), QVSheetPresenter::Slot::SpecialFeatures,
                                             QStringLiteral("Other"), QSize(700, 500)));
    EXPECT_TRUE(refused.isNull());
    std::atomic<bool> producerRan{false};
    EXPECT_FALSE(presenter.presentLazyReport(QStringLiteral("Lazy"), std::nullopt, QSize(700, 500),
                                             [&producerRan](const QVCancellationFlag &) {
                                                 producerRan = true;
                                                 return QVSheetPresenter::ReportBuilder();
                                             }));
    // Refused before anything is scheduled, so the producer has not run even after all background
    // work has finished.
    finishBackgroundWork();
    EXPECT_FALSE(producerRan);
    EXPECT_EQ(presenter.specialFeaturesSheet(), sheet);
    EXPECT_EQ(presenter.visualReportController(), shown.data());

    // The controller's Close ends the sheet and empties the slot.
    shown->close(nullptr);
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);
    EXPECT_EQ(presenter.visualReportController(), nullptr);
    EXPECT_EQ(QVAttachedSheet(&window), nullptr);
    // The closed controller is freed by a deferred delete, which only happens once these posted
    // events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // The finder slot opens normally afterwards.
    auto finder = std::make_unique<FakeReport>();
    QVSheetController *finderController = finder.get();
    ASSERT_TRUE(presenter.presentController(std::move(finder), QVSheetPresenter::Slot::SpecialFeatures,
                                            QStringLiteral("Find Big Files"), QSize(720, 520)));
    EXPECT_EQ(presenter.specialFeaturesController(), finderController);
    EXPECT_EQ(presenter.visualReportController(), nullptr);
}

TEST_F(SheetPresenterTest, RefusesWithoutAWindowOrWhileAnotherSheetIsUp)
{
    hasWindow = false;
    auto report = std::make_unique<FakeReport>();
    QPointer<FakeReport> refused(report.get());
    EXPECT_FALSE(presenter.presentController(std::move(report), QVSheetPresenter::Slot::VisualReport,
                                             QStringLiteral("Report"), QSize(700, 500)));
    EXPECT_TRUE(refused.isNull());

    hasWindow = true;
    // An unrelated dialog attached as a sheet blocks presenting until it ends.
    QDialog about(&window);
    QVBeginSheet(&about, &window);
    EXPECT_FALSE(presenter.canPresent());
    EXPECT_FALSE(presenter.presentController(std::make_unique<FakeReport>(), QVSheetPresenter::Slot::VisualReport,
                                             QStringLiteral("Report"), QSize(700, 500)));
    about.done(QDialog::Accepted);
    EXPECT_TRUE(presenter.canPresent());
}

TEST_F(SheetPresenterTest, EscapeAndTheWindowsCloseRequestGoToTheControllersCloseOnly)
{
    auto report = std::make_unique<FakeReport>();
    FakeReport *shown = report.get();
    ASSERT_TRUE(presenter.presentController(std::move(report), QVSheetPresenter::Slot::VisualReport,
                                            QStringLiteral("Report"), QSize(700, 500)));
    QVSheetWindow *sheet = presenter.specialFeaturesSheet();
    // The close handler the presenter installed is saved, so it can be put back after the
    // empty-handler check.
    const std::function<void()> handler = shown->closeHandler();
    ASSERT_TRUE(handler);

    // Without a close handler neither ends the sheet.
    shown->setCloseHandler({});
    // Neither Escape nor the window's close() ends the sheet without a handler, since both go only
    // through the controller's close handler.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(presenter.specialFeaturesSheet(), sheet);

    shown->setCloseHandler(handler);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);

    // The close request of the window manager, on a second sheet.
    ASSERT_TRUE(presenter.presentController(std::make_unique<FakeReport>(), QVSheetPresenter::Slot::VisualReport,
                                            QStringLiteral("Report"), QSize(700, 500)));
    presenter.specialFeaturesSheet()->close();
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);
}

TEST_F(SheetPresenterTest, LoadingWindowShowsItsTextsAndClosesOnlyThroughItsHandler)
{
    // Without a title the loading window shows "Loading…", and without a subtitle it shows empty
    // text.
    const struct {
        std::optional<QString> title;
        std::optional<QString> subtitle;
        QString shownTitle;
        QString shownSubtitle;
    } cases[] = {
        {QStringLiteral("Storage Growth"), QStringLiteral("Reading retained scans."), QStringLiteral("Storage Growth"),
         QStringLiteral("Reading retained scans.")},
        {std::nullopt, std::nullopt, QStringLiteral("Loading\u2026"), QString()},
    };
    for (const auto &c : cases) {
        QVLoadingReportViewController loading(c.title, c.subtitle);
        loading.view();
        EXPECT_EQ(loading.titleLabel()->text(), c.shownTitle);
        EXPECT_EQ(loading.subtitleLabel()->text(), c.shownSubtitle);
        EXPECT_EQ(loading.loadingLabel()->text(), QStringLiteral("Loading report\u2026"));
        EXPECT_TRUE(loading.spinner()->isAnimating());
        // Close without a handler does nothing (and does not crash).
        loading.closeButton()->click();
        int closed = 0;
        loading.setCloseHandler([&closed] { ++closed; });
        loading.closeButton()->click();
        EXPECT_EQ(closed, 1);
    }
}

TEST_F(SheetPresenterTest, LazyReportReplacesItsLoadingWindowInTheSameSheet)
{
    std::atomic<bool> builtOnMainThread{false};
    // The producer waits on the gate and returns seven rows. The builder records whether it ran on
    // the main thread and received that data.
    ASSERT_TRUE(presenter.presentLazyVisualReportWithTitle(
        QStringLiteral("Storage Health"), QStringLiteral("Opening the dashboard."), QSize(760, 600),
        [gate = gate](const QVCancellationFlag &) {
            gate->wait();
            return ReportData{7};
        },
        [&builtOnMainThread](ReportData data) -> std::unique_ptr<QVSheetController> {
            builtOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread() && data.rows == 7;
            return std::make_unique<FakeReport>();
        }));
    QVSheetWindow *sheet = presenter.specialFeaturesSheet();
    ASSERT_NE(sheet, nullptr);
    // A QPointer, so the check after the swap can see that the loading controller was deleted.
    QPointer<QVSheetController> loading(presenter.visualReportController());
    ASSERT_NE(qobject_cast<QVLoadingReportViewController *>(loading.data()), nullptr);
    EXPECT_EQ(sheet->contentView(), loading->view());

    gate->open();
    ASSERT_TRUE(qvtest::spinUntil([&] { return presenter.visualReportController() != loading.data(); }));
    EXPECT_TRUE(builtOnMainThread);
    auto *report = dynamic_cast<FakeReport *>(presenter.visualReportController());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(presenter.specialFeaturesSheet(), sheet);
    EXPECT_EQ(sheet->contentView(), report->view());
    EXPECT_TRUE(sheet->isVisible());
    // The replaced loading controller goes by a deferred delete, so posted deletions are delivered
    // before checking it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loading.isNull());

    // The report's Close ends the sheet that now shows it.
    report->close(nullptr);
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);
}

TEST_F(SheetPresenterTest, ClosingTheLoadingWindowCancelsTheProducerAndDropsItsReport)
{
    auto sawCancellation = std::make_shared<std::atomic<bool>>(false);
    auto builds = std::make_shared<std::atomic<int>>(0);
    // The producer reads the cancellation flag only after the gate opens, which is after the
    // loading window was closed.
    ASSERT_TRUE(presenter.presentLazyVisualReportWithTitle(
        QStringLiteral("Storage Growth"), std::nullopt, QSize(820, 610),
        [gate = gate, sawCancellation](const QVCancellationFlag &cancelled) {
            gate->wait();
            *sawCancellation = cancelled.isCancelled();
            return ReportData{1};
        },
        [builds](ReportData) -> std::unique_ptr<QVSheetController> {
            ++*builds;
            return std::make_unique<FakeReport>();
        }));
    presenter.visualReportController()->close(nullptr);
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);

    // Another sheet opens before the late result comes, and keeps its place.
    auto finder = std::make_unique<FakeReport>();
    QVSheetController *finderController = finder.get();
    ASSERT_TRUE(presenter.presentController(std::move(finder), QVSheetPresenter::Slot::SpecialFeatures,
                                            QStringLiteral("Find Big Files"), QSize(720, 520)));
    QVSheetWindow *finderSheet = presenter.specialFeaturesSheet();
    gate->open();
    finishBackgroundWork();
    EXPECT_TRUE(*sawCancellation);
    EXPECT_EQ(*builds, 0);
    EXPECT_EQ(presenter.specialFeaturesSheet(), finderSheet);
    EXPECT_EQ(presenter.specialFeaturesController(), finderController);
    EXPECT_EQ(presenter.visualReportController(), nullptr);
    EXPECT_EQ(finderSheet->contentView(), finderController->view());
}

TEST_F(SheetPresenterTest, AReportThatCannotBeBuiltLeavesTheLoadingWindowSayingSo)
{
    ASSERT_TRUE(presenter.presentLazyVisualReportWithTitle(
        QStringLiteral("Guided Cleanup"), std::nullopt, QSize(800, 590),
        [](const QVCancellationFlag &) { return ReportData{}; },
        [](ReportData) -> std::unique_ptr<QVSheetController> { return nullptr; }));
    auto *loading = qobject_cast<QVLoadingReportViewController *>(presenter.visualReportController());
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !loading->spinner()->isAnimating(); }));
    EXPECT_EQ(loading->loadingLabel()->text(), QStringLiteral("The report could not be prepared."));
    EXPECT_EQ(presenter.visualReportController(), loading);
    loading->closeButton()->click();
    EXPECT_EQ(presenter.specialFeaturesSheet(), nullptr);
}

} // namespace

// A report that reads earlier scans may wait on a file in History for
// good (a mount that stopped answering): reopened again and again, such
// waits never take the threads a cleanup's steps run on.
TEST_F(SheetPresenterTest, ReportsReadingHistoryLeaveTheCleanupsThreadsFree)
{
    // One more stuck producer than the user-initiated pool has threads. Each sheet is closed right
    // away, while its producer stays blocked on the gate until TearDown opens it.
    const int stuck = QVUserInitiatedPool()->maxThreadCount() + 1;
    for (int opened = 0; opened < stuck; ++opened) {
        ASSERT_TRUE(presenter.presentLazyReport(
            QStringLiteral("Storage Growth"), std::nullopt, QSize(700, 500),
            [gate = gate](const QVCancellationFlag &) {
                gate->wait();
                return QVSheetPresenter::ReportBuilder();
            },
            QVSheetPresenter::ProducerReads::History));
        ASSERT_NE(presenter.visualReportController(), nullptr);
        presenter.visualReportController()->close(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->arrived() >= 1; }));

    auto ran = std::make_shared<std::atomic<bool>>(false);
    // A task on the user-initiated pool must still run within 30 seconds while every producer is
    // stuck.
    QVDispatchUserInitiated([ran] { ran->store(true); });
    EXPECT_TRUE(qvtest::spinUntil([&] { return ran->load(); }, std::chrono::seconds(30)))
        << "a cleanup's step waited behind reports reading History";
}
