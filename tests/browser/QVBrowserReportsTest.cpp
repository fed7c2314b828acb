// The browser's File-Type Breakdown and Scan Issues: each opens in the
// sheet slot on what the browser shows, and a category's files go to the
// Delete Queue.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "platform/gui/QVReduceMotion.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVVisualTableModel.h"
#include "reports/QVVisualTableReportViewController.h"
#include "support/QVTestSupport.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

class BrowserReportsTest : public ::testing::Test {
protected:
    void SetUp() override { QVSetReduceMotionOverride(true); }
    void TearDown() override
    {
        browser.reset();
        QVSetReduceMotionOverride(std::nullopt);
    }

    QVScanBrowserViewController &open(const QVScanNodePtr &root)
    {
        browser = std::make_unique<QVScanBrowserViewController>(root);
        window.setCentralWidget(browser->view());
        window.resize(1100, 760);
        window.show();
        return *browser;
    }

    QMainWindow window;
    std::unique_ptr<QVScanBrowserViewController> browser;
};

TEST_F(BrowserReportsTest, FileTypesBreakDownTheCurrentFolderAndHandFilesToTheQueue)
{
    QVScanBrowserViewController &b = open(tree("/data/folder", {dir("media", {file("a.mp4", 90000), file("b.jpg", 40000),
                                                                             file("c.jpg", 30000)}),
                                                               file("notes.txt", 8192)}));
    const QVScanNodePtr media = childNamed(b.scanRoot(), "media");
    b.navigateToNode(media, true);
    b.showFileTypes(nullptr);
    ASSERT_NE(b.specialFeaturesSheet(), nullptr);
    EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), "File-Type Breakdown");
    auto *report = qobject_cast<QVFileTypeReportViewController *>(b.visualReportController());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->scope(), media);
    ASSERT_TRUE(qvtest::spinUntil([&] { return report->hasGathered(); }));
    ASSERT_EQ(report->segments().size(), 2u);
    EXPECT_EQ(report->segments()[1].name, "Images");

    // Both images go to the queue and leave the breakdown; the sheet stays.
    const QVScanNodeList images = report->segments()[1].files;
    EXPECT_EQ(report->moveFiles(images), images);
    EXPECT_EQ(b.collectedNodes().size(), 2u);
    EXPECT_EQ(report->segments().size(), 1u);
    EXPECT_NE(b.specialFeaturesSheet(), nullptr);
    // Handed on again, the queue keeps them once and the breakdown, which
    // no longer holds them, stays as it is.
    report->moveFiles(images);
    EXPECT_EQ(b.collectedNodes().size(), 2u);
    ASSERT_EQ(report->segments().size(), 1u);
    EXPECT_EQ(report->segments()[0].bytes, 90000u);

    // One sheet at a time: Scan Issues waits until this one is closed.
    b.showScanIssues(nullptr);
    EXPECT_EQ(b.visualReportController(), report);
    report->close(nullptr);
    EXPECT_EQ(b.specialFeaturesSheet(), nullptr);
}

TEST_F(BrowserReportsTest, ScanIssuesListTheRootsIssues)
{
    QVScanNodePtr root = tree("/data/folder", {file("a.txt", 4096)});
    root->setScanIssues({{"/data/folder/locked", "Permission denied"}, {"/data/folder/gone", ""}});
    QVScanBrowserViewController &b = open(root);
    b.showScanIssues(nullptr);
    ASSERT_NE(b.specialFeaturesSheet(), nullptr);
    EXPECT_EQ(b.specialFeaturesSheet()->windowTitle(), "Scan Issues");
    auto *report = qobject_cast<QVVisualTableReportViewController *>(b.visualReportController());
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->tableModel()->rowCount(), 2);
    EXPECT_EQ(report->tableModel()->cellText(0, 0), "/data/folder/locked");
    EXPECT_EQ(report->tableModel()->cellText(1, 1), "The item could not be read.");
    EXPECT_EQ(report->report().summaryValue, "2");
}

} // namespace
