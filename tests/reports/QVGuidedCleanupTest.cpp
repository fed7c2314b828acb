// Guided Cleanup's sheet: ticking groups, the review of their files and
// the hand-over of what the user approves there; and a plan whose scan
// database cannot be read.

#include "cleanup/QVFeatureFilesViewController.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "reports/QVCleanupGroupTableModel.h"
#include "reports/QVGuidedCleanupViewController.h"
#include "reports/QVReportTableView.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVAccessibleLabels.h"
#include "support/QVTestSupport.h"
#include "widgets/QVTableCellView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qvtest {
namespace {

// Builds one node per size below `folder`, named f0, f1, … in the order the sizes are given; for
// example, files("/srv/cache", {300, 200, 100}) yields f0 of 300 B, f1 of 200 B and f2 of 100 B.
QVScanNodeList files(const std::string &folder, std::initializer_list<uint64_t> sizes)
{
    QVScanNodeList made;
    int index = 0;
    for (uint64_t size : sizes)
        made.push_back(sizedNode(folder + "/f" + std::to_string(index++), false, size));
    return made;
}

TEST(QVGuidedCleanupSheet, TickedGroupsAreReviewedAndOnlyApprovedFilesHandedOn)
{
    const QVScanNodeList caches = files("/srv/cache", {300, 200, 100});
    const QVScanNodeList logs = files("/srv/logs", {40, 30, 20, 10});
    const QVScanNodeList other = files("/srv/other", {5});
    // Only the cache and log files get a reason. The lone file under /srv/other gets none, yet the
    // plan built from all eight files still comes back with three groups.
    QVCleanupReasons reasons;
    for (const QVScanNodePtr &file : caches)
        reasons[file->url()] = QStringLiteral("Large cache inactive for 30 days; applications can rebuild it");
    for (const QVScanNodePtr &file : logs)
        reasons[file->url()] = QStringLiteral("Large log folder inactive for 90 days");
    QVScanNodeList all = caches;
    all.insert(all.end(), logs.begin(), logs.end());
    all.insert(all.end(), other.begin(), other.end());

    // A shown host window gives QVBeginSheet a parent for the Guided Cleanup sheet; the review
    // sheet later hangs from that sheet in turn.
    QWidget host;
    host.resize(900, 700);
    host.show();
    QVGuidedCleanupViewController plan(sizedNode("/srv", true, 706), QVBuildCleanupGroups(all, reasons));
    QVScanNodeList handed;
    // The handler accepts every node it is given, so each file approved in the review counts as
    // taken and leaves the plan.
    plan.setMoveHandler([&](const QVScanNodeList &nodes, QVMoveAccepted done) {
        handed = nodes;
        done(nodes);
    });
    auto *sheet = new QVSheetWindow(QStringLiteral("Guided Cleanup"), QSize(800, 590));
    sheet->setContentView(plan.view());
    QVBeginSheet(sheet, &host);
    ASSERT_EQ(plan.groups().size(), 3u);
    EXPECT_FALSE(plan.reviewButton()->isEnabled());
    EXPECT_EQ(plan.selectionSummary()->text(), QStringLiteral("Select one or more groups to review."));
    // With no group ticked, a direct call to review opens no sheet, just as the disabled button
    // would not.
    plan.review(nullptr);
    EXPECT_FALSE(plan.reviewSheet()) << "nothing ticked, nothing to review";

    // The longer safety label fits its column whole, in this platform's font.
    QTableView *table = plan.tableView();
    // The cell's text rect is measured at a row height of 31 and must be at least as wide as the
    // longer safety label in the table's own font.
    const int riskWidth = table->columnWidth(QVCleanupGroupTableModel::RiskColumn);
    EXPECT_GE(QVTableCellView::textRect(QRect(0, 0, riskWidth, 31)).width(),
              QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("Review recommended")));

    // A click in the tick column's cell ticks its group, beside the box as
    // well as on it; a click in another column does not.
    const QRect box = table->visualRect(table->model()->index(0, QVCleanupGroupTableModel::SelectColumn));
    // The point lies three pixels into the tick cell from its top-left corner, which the test
    // counts as beside the box rather than on it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(3, 3));
    EXPECT_TRUE(plan.groups()[0].selected);
    const QRect category = table->visualRect(table->model()->index(2, QVCleanupGroupTableModel::CategoryColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, category.center());
    EXPECT_FALSE(plan.groups()[2].selected);
    // Index 7 is past the three groups. The summary then counts only caches and logs: 3 + 4 = 7
    // items and 600 + 100 = 700 B, so the out-of-range toggle adds nothing.
    plan.toggleGroup(1, true);
    plan.toggleGroup(7, true);
    EXPECT_EQ(plan.selectionSummary()->text(), QStringLiteral("7 items \u2022 700 B potentially reclaimable"));
    // Every label's text, the summary included, must be exposed to accessibility.
    EXPECT_EQ(qvtest::labelTextsUnheard(*plan.view()), QStringList()) << "the selection's total reaches a screen reader";
    EXPECT_TRUE(plan.reviewButton()->isEnabled());

    plan.reviewButton()->click();
    ASSERT_TRUE(plan.reviewSheet());
    EXPECT_EQ(QVSheetParent(plan.reviewSheet()), sheet);
    EXPECT_EQ(plan.reviewSheet()->windowTitle(), QStringLiteral("Review Cleanup Plan"));
    QVFeatureFilesViewController *review = plan.reviewController();
    ASSERT_TRUE(review);
    QVScanNodeList expected = caches;
    expected.insert(expected.end(), logs.begin(), logs.end());
    // Only ticked groups are reviewed, so the unticked group's file under /srv/other is absent.
    EXPECT_EQ(*review->presetFiles(), expected) << "group by group, each in plan order";
    EXPECT_EQ(review->headingOverride(), QStringLiteral("Review Cleanup Plan"));
    EXPECT_TRUE(review->showsLocationColumn());
    QVSheetWindow *first = plan.reviewSheet();
    // A second review request while one is open leaves the existing sheet in place.
    plan.review(nullptr);
    EXPECT_EQ(plan.reviewSheet(), first) << "one review at a time";

    // What the user approves in the review reaches the Delete Queue and
    // leaves the plan: the line counts what is still there to review, and
    // a group left empty goes.
    review->moveHandler()({logs[1]}, {});
    EXPECT_EQ(handed, QVScanNodeList{logs[1]});
    EXPECT_EQ(plan.selectionSummary()->text(), QStringLiteral("6 items \u2022 670 B potentially reclaimable"));
    EXPECT_EQ(plan.groups()[1].files.size(), 3u);
    EXPECT_EQ(plan.tableView()->model()->index(1, QVCleanupGroupTableModel::ItemsColumn).data().toString(),
              QStringLiteral("3"));
    // The remaining logs total 40 + 20 + 10 = 70 B, leaving 670 − 70 = 600 B in the three cache
    // files. The log group, now empty, is removed, so two rows remain.
    review->moveHandler()({logs[0], logs[2], logs[3]}, {});
    EXPECT_EQ(plan.selectionSummary()->text(), QStringLiteral("3 items \u2022 600 B potentially reclaimable"));
    ASSERT_EQ(plan.groups().size(), 2u);
    EXPECT_EQ(plan.tableView()->model()->rowCount(), 2);
    // Closing detaches the review sheet from its parent at once, but the plan drops its reference
    // only later, hence the spin.
    review->close(nullptr);
    EXPECT_FALSE(QVSheetParent(first));
    ASSERT_TRUE(spinUntil([&] { return !plan.reviewSheet(); }));
    EXPECT_TRUE(plan.groups()[0].selected) << "ticks survive a review";

    // After the log group went, group 0 is the caches and group 1 is the untouched /srv/other
    // group. Unticking the caches therefore leaves nothing ticked.
    plan.toggleGroup(0, false);
    EXPECT_EQ(plan.selectionSummary()->text(), QStringLiteral("Select one or more groups to review."));
    EXPECT_FALSE(plan.reviewButton()->isEnabled());
    // The sheet was made with new and is deleted only after it has ended and background work has
    // been waited for.
    sheet->endSheet();
    QVWaitForBackgroundWork(10000);
    delete sheet;
}

// A scan database whose candidate query fails is not a plan with nothing
// to clean up: the failure comes back with it.
TEST(QVGuidedCleanupSheet, AFailedCandidateQueryIsReportedNotShownAsNothingToDo)
{
    TempTree folder;
    // The database holds a single .DS_Store file, which the intact store yields as the plan's one
    // candidate. This shows the later empty result comes from the failure, not from the data.
    QVScanNodePtr root = sizedNode("/srv/data", true, 4096);
    root->addChild(sizedNode("/srv/data/.DS_Store", false, 4096));
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(root, folder.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(folder.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVScanNodePtr stored = store->rootNode();
    ASSERT_EQ(QVGatherCleanupPlan(stored, QVExcludedPaths()).files.size(), 1u);

    // Renaming the items table under the open store makes the next candidate query against the
    // same stored root fail.
    RawDatabase(folder.pathOf("scan.sqlite")).exec("ALTER TABLE items RENAME TO gone");
    const QVCleanupPlanItems plan = QVGatherCleanupPlan(stored, QVExcludedPaths());
    EXPECT_TRUE(plan.files.empty());
    ASSERT_TRUE(plan.error);
    EXPECT_FALSE(plan.error->localizedDescription.isEmpty());
}

} // namespace
} // namespace qvtest
