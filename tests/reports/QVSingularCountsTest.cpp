// Counts of one read in the singular wherever the reports show a count:
// "1 item", "1 file", "1 changed location", never "1 items".

#include "reports/QVCleanupPlan.h"
#include "reports/QVGrowthComparison.h"
#include "reports/QVSummaryReportRenderer.h"
#include "store/QVScanStoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A folder then and now whose `changed` children grew by 10 bytes each.
QVGrowthComparison comparisonWithChanged(int changed)
{
    // The two folders are dated exactly one day apart, so the detail reads "1.0 days". Their
    // totals grow with the children, so the net change is +10 bytes for each child.
    QVGrowthFolder then;
    QVGrowthFolder now;
    then.scanDate = 1'700'000'000;
    now.scanDate = 1'700'000'000 + 86400;
    for (int i = 0; i < changed; ++i) {
        const std::string path = "/d/c" + std::to_string(i);
        // The earlier copy of each child is marked false and the current copy true. The sizes
        // differ by 10 bytes, so every child counts as one changed location.
        then.children.push_back(QVGrowthChild::of(qvtest::sizedNode(path, false, 100), false));
        now.children.push_back(QVGrowthChild::of(qvtest::sizedNode(path, false, 110), true));
        then.size += 100;
        now.size += 110;
    }
    // The current folder is passed first and the earlier one second.
    return QVCompareGrowth(now, then);
}

} // namespace

TEST(QVSingularCounts, OneOfAThingIsSaidInTheSingular)
{
    struct Case {
        QString text;
        QString expected;
    };
    // One group holding one selected file of 2,000,000 bytes reads "1 item" and "2.0 MB". The copy
    // below differs only in its file count, so the item count follows the files and not the
    // groups.
    std::vector<QVCleanupGroup> oneItem(1);
    oneItem[0].files.resize(1);
    oneItem[0].bytes = 2'000'000;
    oneItem[0].selected = true;
    std::vector<QVCleanupGroup> twoItems = oneItem;
    twoItems[0].files.resize(2);

    QVSummaryReportFigures one;
    one.largeFileCount = 1;
    one.largeFileBytes = 1'500'000'000;
    one.categories = {{QStringLiteral("Archives & Installers"), 300'000'000, 1, QVSummaryReportRenderer::categoryColor(0)}};
    // The copy changes only the counts and keeps the bytes, so each pair of expected strings
    // differs only in the number and the noun.
    QVSummaryReportFigures two = one;
    two.largeFileCount = 2;
    two.categories.front().count = 2;

    const Case cases[] = {
        {QVCleanupSelectionSummary(oneItem), QStringLiteral("1 item \u2022 2.0 MB potentially reclaimable")},
        {QVCleanupSelectionSummary(twoItems), QStringLiteral("2 items \u2022 2.0 MB potentially reclaimable")},
        {QVSummaryReportRenderer(one).largeFilesTileText(), QStringLiteral("Large files: 1 file over 1 GB (1.5 GB)")},
        {QVSummaryReportRenderer(two).largeFilesTileText(), QStringLiteral("Large files: 2 files over 1 GB (1.5 GB)")},
        {QVSummaryReportRenderer(one).thirdTileText(), QStringLiteral("Archives and installers: 300.0 MB across 1 file")},
        {QVSummaryReportRenderer(two).thirdTileText(), QStringLiteral("Archives and installers: 300.0 MB across 2 files")},
        {comparisonWithChanged(1).detail, QStringLiteral("Compared over 1.0 days \u2022 1 changed location")},
        {comparisonWithChanged(2).detail, QStringLiteral("Compared over 1.0 days \u2022 2 changed locations")},
    };
    // Each case is checked with EXPECT, so a wrong plural in one case does not hide the others.
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);
}
