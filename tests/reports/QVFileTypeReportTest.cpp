// The File-Type Breakdown's page: gathering when shown, the table and the
// chart following the selection, the information panel, an empty folder,
// a read error, and files leaving the breakdown.

#include "QVReportsTestScans.h"
#include "support/QVCollectNow.h"
#include "appearance/QVLocalizedCount.h"
#include "browser/QVBrowserTestTree.h"
#include "cleanup/QVFeatureFilesViewController.h"
#include "engine/store/QVScanStore.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVPieChartView.h"
#include "reports/QVReportTableView.h"
#include "support/QVTestSupport.h"

#include <QLabel>
#include "appearance/QVSpinner.h"
#include <QTest>
#include <gtest/gtest.h>

using namespace browser_test;

namespace {

class FileTypeReport : public ::testing::Test {
protected:
    QVScanNodePtr savedRoot(std::vector<Item> items)
    {
        store = reports_test::saveAndOpen(tree(folder.makeDir("scanned"), std::move(items)), folder);
        return store ? store->rootNode() : nullptr;
    }

    // Shows the report on `scope` and waits until it has gathered.
    void open(const QVScanNodePtr &scope)
    {
        report = std::make_unique<QVFileTypeReportViewController>(scope);
        report->view()->show();
        ASSERT_TRUE(qvtest::spinUntil([&] { return report->hasGathered(); }));
    }

    QString panel() const { return report->hoverTitle()->text() + " | " + report->hoverDetail()->text(); }

    qvtest::TempTree folder;
    std::shared_ptr<QVScanStore> store;
    std::unique_ptr<QVFileTypeReportViewController> report;
};

std::vector<Item> media()
{
    return {file("a.mp4", 600000), file("b.jpg", 300000), file("c.png", 100000), file("d.mp3", 50000)};
}

} // namespace

TEST_F(FileTypeReport, ShowsTheCategoriesInTheTableTheChartAndThePanel)
{
    const QVScanNodePtr root = savedRoot({dir("media", media())});
    const QVScanNodePtr scope = childNamed(root, "media");
    report = std::make_unique<QVFileTypeReportViewController>(scope);
    report->view();
    EXPECT_EQ(panel(), "Preparing breakdown\u2026 | The chart will show file counts and storage size.");
    report->view()->show();
    ASSERT_TRUE(qvtest::spinUntil([&] { return report->hasGathered(); }));

    EXPECT_TRUE(report->progress()->isHidden());
    const QAbstractItemModel *model = report->table()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Videos");
    EXPECT_EQ(model->index(0, 1).data().toString(), "600.0 KB");
    EXPECT_EQ(model->index(1, 0).data().toString(), "Images");
    EXPECT_EQ(model->index(1, 2).data().toString(), "2");
    EXPECT_EQ(model->index(2, 0).data().toString(), "Audio");
    ASSERT_EQ(report->pie()->segments().size(), 3u);
    EXPECT_EQ(report->pie()->segments()[1].color, report->segments()[1].color);
    EXPECT_EQ(panel(), "All file types | 1.1 MB \u2022 4 files. Select a type for details.");

    // A click on a row selects its category in the chart and the panel,
    // and opens its files in a sheet of their own; Close then ends only
    // that sheet.
    const QRect imagesRow = report->table()->visualRect(model->index(1, 0));
    QTest::mouseClick(report->table()->viewport(), Qt::LeftButton, {}, imagesRow.center());
    EXPECT_EQ(report->pie()->selectedIndex(), 1);
    EXPECT_EQ(panel(), "Images | 400.0 KB \u2022 2 files");
    ASSERT_NE(report->fileListSheet(), nullptr);
    EXPECT_EQ(report->fileListSheet()->windowTitle(), "Images Files");
    EXPECT_EQ(report->fileListController()->presetFiles(), report->segments()[1].files);
    int reportCloses = 0;
    report->setCloseHandler([&] { ++reportCloses; });
    report->close();
    EXPECT_EQ(reportCloses, 0);
    ASSERT_TRUE(qvtest::spinUntil([&] { return report->fileListSheet() == nullptr; }));

    // Hovering the chart names the segment under the pointer; off the
    // segments the totals show, and leaving the chart the selection again.
    QVPieChartView *pie = report->pie();
    const QPoint center(pie->width() / 2, pie->height() / 2);
    QTest::mouseMove(pie, center + QPoint(10, 100)); // just right of six o'clock: Videos
    EXPECT_EQ(report->hoverTitle()->text(), "Videos");
    QTest::mouseMove(pie, center);
    EXPECT_EQ(report->hoverTitle()->text(), "All file types");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pie, &leave);
    EXPECT_EQ(report->hoverTitle()->text(), "Images");

    // A click on a wedge selects its row.
    QTest::mouseClick(pie, Qt::LeftButton, {}, center + QPoint(10, 100));
    EXPECT_EQ(report->table()->selectionModel()->selectedRows().first().row(), 0);
    EXPECT_EQ(pie->selectedIndex(), 0);
}

// A category's list shows the 1,000 largest of the files its row counts,
// and says they are the top, whether the scan is a tree in memory or its
// database.
TEST_F(FileTypeReport, ACategorysListShowsItsThousandLargestFilesFromEitherSource)
{
    std::vector<Item> logs;
    for (int i = 0; i < 1200; ++i)
        logs.push_back(file("run" + std::to_string(i) + ".log", 4096 + uint64_t(i)));
    const struct {
        const char *scan;
        bool saved;
        int rows;
        QString status;
    } cases[] = {{"in memory", false, 1000, "Top " + QVLocalizedCount(1000) + " files"},
                 {"from its database", true, 1000, "Top " + QVLocalizedCount(1000) + " files"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scan);
        const QVScanNodePtr root = c.saved ? savedRoot({dir("logs", logs)}) : tree(folder.makeDir("mem"), {dir("logs", logs)});
        open(root);
        ASSERT_EQ(report->table()->model()->rowCount(), 1);
        EXPECT_EQ(report->table()->model()->index(0, 2).data().toString(), QVLocalizedCount(1200));
        report->table()->selectRow(0);
        report->viewFiles();
        QVFeatureFilesViewController *list = report->fileListController();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(qvtest::spinUntil([&] { return list->results().size() == size_t(c.rows); }))
            << list->results().size();
        EXPECT_EQ(list->statusLabel()->text(), c.status);
        EXPECT_EQ(list->results().front()->name(), "run1199.log");
        report->close();
        ASSERT_TRUE(qvtest::spinUntil([&] { return report->fileListSheet() == nullptr; }));
        report.reset();
    }
}

TEST_F(FileTypeReport, AFolderWithoutFilesSaysSo)
{
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        const QVScanNodePtr root = saved ? savedRoot({dir("empty", {})}) : tree(folder.makeDir("mem"), {dir("empty", {})});
        open(childNamed(root, "empty"));
        EXPECT_TRUE(report->progress()->isHidden());
        EXPECT_EQ(report->table()->model()->rowCount(), 0);
        EXPECT_EQ(panel(), "No files | This folder and its subfolders hold no files.");
    }
}

TEST_F(FileTypeReport, AReadErrorIsShownInThePanel)
{
    const QVScanNodePtr root = savedRoot({file("a.mp4", 5000), dir("x", {file("b.jpg", 4096)})});
    reports_test::makeParentLoop(store->url(), "x");
    open(root);
    EXPECT_TRUE(report->progress()->isHidden());
    EXPECT_EQ(report->hoverTitle()->text(), "Unable to read the saved scan");
    EXPECT_TRUE(report->hoverDetail()->text().startsWith("Read file-type sizes"));
    EXPECT_TRUE(report->hoverDetail()->text().contains("damaged"));
}

TEST_F(FileTypeReport, FilesHandedOnFromACategorysListLeaveTheBreakdown)
{
    const QVScanNodePtr root = tree(folder.makeDir("mem"), media());
    open(root);
    QVScanNodeList queued;
    // The queue takes the first file it is given and refuses the rest.
    report->setMoveHandler([&](const QVScanNodeList &nodes, QVMoveAccepted done) {
        queued.insert(queued.end(), nodes.begin(), nodes.end());
        done(QVScanNodeList(nodes.begin(), nodes.begin() + 1));
    });
    report->table()->selectRow(1);
    report->viewFiles();
    ASSERT_NE(report->fileListController(), nullptr);
    const QVScanNodeList images = report->segments()[1].files;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(qvtest::moveNow(report->fileListController()->moveHandler(), images), QVScanNodeList{images[0]});
    EXPECT_EQ(queued, images);
    // Only what the queue took leaves the category.
    EXPECT_EQ(report->segments()[1].count, 1u);
    EXPECT_EQ(report->segments()[1].files, QVScanNodeList{images[1]});
    // One list at a time.
    QVSheetWindow *sheet = report->fileListSheet();
    report->viewFiles();
    EXPECT_EQ(report->fileListSheet(), sheet);
    report->close();
}

TEST_F(FileTypeReport, HandedOnFilesLeaveTheTableAndTheSelection)
{
    const QVScanNodePtr root = tree(folder.makeDir("mem"), media());
    open(root);
    // Audio, the last row, is selected; its only file is handed on.
    report->table()->selectRow(2);
    ASSERT_EQ(report->pie()->selectedIndex(), 2);
    const QVScanNodeList audio = report->segments()[2].files;
    report->removeFilesFromBreakdown(audio);
    EXPECT_EQ(report->table()->model()->rowCount(), 2);
    EXPECT_EQ(report->pie()->segments().size(), 2u);
    EXPECT_EQ(report->pie()->selectedIndex(), -1);
    EXPECT_TRUE(report->table()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(panel(), "All file types | 1.0 MB \u2022 3 files. Select a type for details.");

    // One of two images leaves: the selection stays on Images.
    report->table()->selectRow(1);
    report->removeFilesFromBreakdown({report->segments()[1].files[0]});
    EXPECT_EQ(report->pie()->selectedIndex(), 1);
    EXPECT_EQ(report->table()->selectionModel()->selectedRows().first().row(), 1);
    EXPECT_EQ(panel(), "Images | 100.0 KB \u2022 1 file");
}
