// Storage Health: the earlier scan its trend is told against, found in
// real History folders, and the trend sentence.

#include "support/QVAccessibleLabels.h"
#include "support/QVScanFilesFixture.h"
#include "appearance/QVColors.h"
#include "reports/QVReportTableView.h"
#include "reports/QVStorageHealth.h"
#include "reports/QVStorageHealthTrend.h"
#include "reports/QVStorageHealthViewController.h"
#include "store/QVScanStoreTestSupport.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPalette>

#include <gtest/gtest.h>

#include <fstream>

namespace qvtest {
namespace {

constexpr double shownDate = 1'700'000'000;
constexpr double hour = 3600;
constexpr double day = 86400;
// The sentence the report gives instead of a trend whenever no baseline is found or no rate can be
// counted. Every case that expects no trend compares against it.
const QString again = QStringLiteral("Scan this location again to begin tracking how quickly its storage use changes.");

// The baseline rule, each case a History folder of its own: the scan on
// show is "9000-shown.sqlite" of /srv/a, dated shownDate, 8 KB.
TEST(QVStorageHealth, TellsTheTrendAgainstTheNewestStrictlyEarlierScanOfTheLocation)
{
    struct Scan {
        const char *name;
        const char *location; // null: an unreadable file
        double date;
        uint64_t size;
    };
    // A null trend means the report should fall back to `again`. The error flag says whether the
    // baseline search reports a History file it could not read.
    struct Case {
        const char *name;
        std::vector<Scan> scans;
        const char *trend;
        bool error;
    };
    // The shown scan holds 8192 bytes, so each trend is counted against that. "Exactly an hour
    // earlier" gives 4096 bytes more, shown as 4.1 KB; the 1/24 day shows as 0.0 days; 4096 × 24 =
    // 98304 gives 98.3 KB per day. At 59 minutes or less there is no trend. Against 16384 bytes
    // the change is −8192, which is "Decreased by 8.2 KB".
    const Case cases[] = {
        {"only its own file", {{"9000-shown.sqlite", "/srv/a", shownDate - day, 4096}}, nullptr, false},
        {"a copy half a second earlier", {{"8000-copy.sqlite", "/srv/a", shownDate - 0.5, 4096}}, nullptr, false},
        {"one and a half seconds earlier", {{"8000-b.sqlite", "/srv/a", shownDate - 1.5, 4096}}, nullptr, false},
        {"59 minutes earlier", {{"8000-b.sqlite", "/srv/a", shownDate - 59 * 60, 4096}}, nullptr, false},
        {"exactly an hour earlier", {{"8000-b.sqlite", "/srv/a", shownDate - hour, 4096}},
         "Increased by 4.1 KB over 0.0 days  \u2022  98.3 KB per day", false},
        {"the newest earlier scan, not an older one",
         {{"8000-b.sqlite", "/srv/a", shownDate - 2 * day, 4096}, {"7000-c.sqlite", "/srv/a", shownDate - 9 * day, 100}},
         "Increased by 4.1 KB over 2.0 days  \u2022  2.0 KB per day", false},
        {"another location's disk scan", {{"8000-disk.sqlite", "/", shownDate - day, 4096}}, nullptr, false},
        {"a later scan", {{"8000-b.sqlite", "/srv/a", shownDate + day, 4096}}, nullptr, false},
        {"an unreadable newer scan before a readable one",
         {{"8500-broken.sqlite", nullptr, 0, 0}, {"8000-b.sqlite", "/srv/a", shownDate - 2 * day, 16384}},
         "Decreased by 8.2 KB over 2.0 days  \u2022  storage use is moving in the right direction", true},
        {"only an unreadable scan", {{"8500-broken.sqlite", nullptr, 0, 0}}, nullptr, true},
    };
    // Each case gets a fresh TempTree, so no file from one case is seen by another.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree history;
        // The shown path is passed to the search but never written by most cases. In the first
        // case a file of that very name, at the same location and a day earlier, still gives no
        // baseline, so the shown scan's own file is never its own baseline.
        const std::string shown = history.pathOf("9000-shown.sqlite");
        for (const Scan &scan : c.scans) {
            // A null location writes a file that is not a database. This is the failing input
            // behind the error cases.
            if (scan.location)
                writeScanFile(history.pathOf(scan.name), scan.location, scan.date, scan.size);
            else
                std::ofstream(history.pathOf(scan.name)) << "not a database";
        }
        // Every retained scan URL in the folder is offered. The shown scan's path, location and
        // date decide which one, if any, becomes the baseline.
        const QVHealthHistory found =
            QVFindHealthBaseline(QVRetainedScanURLsInDirectory(history.path()), {shown, "/srv/a", shownDate});
        // In the broken-then-readable case the error is set even though a baseline is still found,
        // so a read failure does not stop the search.
        EXPECT_EQ(found.error.has_value(), c.error);
        // These figures are 8192 bytes dated shownDate, not a volume, with 0 bytes free.
        const QString trend = QVHealthTrendText({8192, shownDate, false, 0}, found.baseline);
        EXPECT_EQ(trend, c.trend ? QString::fromUtf8(c.trend) : again);
    }
}

TEST(QVStorageHealth, TrendSaysHowFastAndForADiskWhenItIsFull)
{
    // The baseline is 100 GB, two days before shownDate, so a rise of 2 GB is 1.0 GB per day.
    const QVHealthBaseline twoDaysAgo{100'000'000'000, shownDate - 2 * day};
    struct Case {
        const char *name;
        QVHealthFigures now;
        const char *trend;
    };
    // For a volume with free space recorded, the days until full are free bytes over the daily
    // rise: 50 GB at 1 GB per day gives "about 50 days". No estimate appears with zero free, with
    // a folder, with a fall, or with no change. A missing scan date gives no trend at all.
    const Case cases[] = {
        {"a growing folder", {102'000'000'000, shownDate, false, 50'000'000'000},
         "Increased by 2.0 GB over 2.0 days  \u2022  1.0 GB per day"},
        {"a growing disk", {102'000'000'000, shownDate, true, 50'000'000'000},
         "Increased by 2.0 GB over 2.0 days  \u2022  1.0 GB per day  \u2022  about 50 days until full"},
        {"a growing disk with no free space recorded", {102'000'000'000, shownDate, true, 0},
         "Increased by 2.0 GB over 2.0 days  \u2022  1.0 GB per day"},
        // 1 KB a day with 36.5 MB free: 36500 days, too far to tell.
        {"a disk that fills only in a hundred years", {100'000'002'000, shownDate, true, 36'500'000},
         "Increased by 2.0 KB over 2.0 days  \u2022  1.0 KB per day"},
        {"a shrinking disk", {99'000'000'000, shownDate, true, 50'000'000'000},
         "Decreased by 1.0 GB over 2.0 days  \u2022  storage use is moving in the right direction"},
        {"no change", {100'000'000'000, shownDate, true, 50'000'000'000}, "Unchanged by 0 over 2.0 days"},
        {"a scan without a date", {102'000'000'000, std::nullopt, true, 50'000'000'000}, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QVHealthTrendText(c.now, twoDaysAgo), c.trend ? QString::fromUtf8(c.trend) : again) << c.name;
    // Without a baseline the text is `again`, whatever the figures are.
    EXPECT_EQ(QVHealthTrendText({1, shownDate, false, 0}, std::nullopt), again);
}

// The scan on show was read from a file whose date cannot be (far in the
// future, past the year 9999): no trend is counted from it in days of
// hundreds of digits; the report asks for another scan instead.
TEST(QVStorageHealth, AScanWhoseDateCannotBeTellsNoTrend)
{
    for (const char *stored : {"1e300", "1e11"}) {
        SCOPED_TRACE(stored);
        TempTree history;
        writeScanFile(history.pathOf("1-earlier.sqlite"), "/srv/a", shownDate - 2 * day, 4096);
        const std::string shown = writeScanFile(history.pathOf("2-shown.sqlite"), "/srv/a", shownDate, 8192);
        // The date is overwritten after writeScanFile, so the loaded root carries the stored value
        // instead of shownDate. The earlier scan two days back is still there, so the missing
        // trend comes from the shown date alone.
        RawDatabase(shown).exec(std::string("UPDATE scan_metadata SET scan_date=") + stored);
        QVError error;
        const QVScanNodePtr root = QVLoadRetainedScanRoot(shown, &error);
        ASSERT_TRUE(root) << error.localizedDescription.toStdString();
        const QVStorageHealthData data =
            QVGatherStorageHealth(root, root, QVRetainedScanURLsInDirectory(history.path()));
        EXPECT_EQ(data.trendText, again);
    }
}

// Builds a folder root with count file children named item0 and upward, each sized 1000 × (count −
// i), so they run largest first. For count 10, item0 holds 10000 bytes, and the root's size is
// their sum, 55000, with a scan date of shownDate.
QVScanNodePtr rootWithChildren(const std::string &path, int count)
{
    QVScanNodePtr root = QVScanNode::create(path, true);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        QVScanNodePtr child = QVScanNode::create(path + "/item" + std::to_string(i), false);
        child->setName("item" + std::to_string(i));
        child->setSize(uint64_t(1000 * (count - i)));
        total += child->size();
        root->addChild(child);
    }
    root->setSize(total);
    root->setScanDate(shownDate);
    return root;
}

// The largest items: the first eight of the shown root, never a synthetic
// one, with their shares of the shown root.
TEST(QVStorageHealth, ListsTheFirstEightRealItemsWithTheirShare)
{
    QVScanNodePtr root = rootWithChildren("/srv/a", 10);
    // This synthetic node is larger than any real child, and it is set first in the child list.
    // Its 99000 bytes are not added to the root's size.
    QVScanNodePtr hidden = QVScanNode::create("/srv/a", true);
    hidden->setName(QVHiddenSpaceName);
    hidden->setVirtualNode(true);
    hidden->setSize(99'000);
    root->setChildren({hidden, root->children()[0], root->children()[1], root->children()[2], root->children()[3],
                       root->children()[4], root->children()[5], root->children()[6], root->children()[7],
                       root->children()[8], root->children()[9]});
    // An empty History folder gives no baseline and no history error.
    TempTree history;
    const QVStorageHealthData data = QVGatherStorageHealth(root, root, QVRetainedScanURLsInDirectory(history.path()));
    // The synthetic node is skipped, so the eight categories run from item0 to item7 and leave out
    // item8 and item9.
    ASSERT_EQ(data.categories.size(), 8u);
    EXPECT_EQ(data.categories.front().name, "item0");
    EXPECT_EQ(data.categories.back().name, "item7");
    EXPECT_EQ(data.trendText, again);
    EXPECT_FALSE(data.historyError);
    // The share is item0's 10000 bytes over the root's 55000, which is 18.18% and shows as
    // "18.2%".
    EXPECT_EQ(QVHealthShareText(data.categories.front().size, data.rootSize), QStringLiteral("18.2%"));
    // A zero root size gives "0.0%" rather than a division by zero.
    EXPECT_EQ(QVHealthShareText(5, 0), QStringLiteral("0.0%"));

    // Only an unreadable retained scan: the report says the history failed.
    std::ofstream(history.pathOf("5-broken.sqlite")) << "not a database";
    // An unreadable file with no readable scan beside it sets historyError.
    EXPECT_TRUE(QVGatherStorageHealth(root, root, QVRetainedScanURLsInDirectory(history.path())).historyError);
}

// The cards of a disk without a recorded capacity, and of a folder scan.
TEST(QVStorageHealth, ShowsAnUnknownCapacityAndAFolderScanWithoutAlarm)
{
    // A volume root with no recorded capacity shows an em dash for capacity, "0" free, and Unknown
    // in the secondary colour. A folder shows its scanned size, 55.0 KB (the sum from
    // rootWithChildren), under SCANNED, with an em dash for free.
    const struct {
        const char *name;
        bool volume;
        const char *status;
        QColor color;
        const char *capacityTitle;
        const char *capacity;
        const char *free;
    } cases[] = {
        {"a disk without a capacity", true, "Unknown", QVSecondaryTextColor(), "CAPACITY", "\u2014", "0"},
        {"a folder", false, "Scanned", QVPrimaryTextColor(), "SCANNED", "55.0 KB", "\u2014"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVScanNodePtr root = rootWithChildren("/srv/a", 10);
        root->setVolumeRoot(c.volume);
        // No retained scans are passed, so every case has no trend and no history error.
        QVStorageHealthViewController report(QVGatherStorageHealth(root, root, {}));
        report.view();
        EXPECT_EQ(report.statusValue()->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(report.statusValue()->palette().color(QPalette::WindowText), c.color);
        EXPECT_EQ(report.capacityTitle()->text(), QString::fromLatin1(c.capacityTitle));
        EXPECT_EQ(report.capacityValue()->text(), QString::fromUtf8(c.capacity));
        EXPECT_EQ(report.freeValue()->text(), QString::fromUtf8(c.free));
        // The table shows the same eight categories that the gathered data holds.
        EXPECT_EQ(report.tableView()->model()->rowCount(), 8);
        // labelTextsUnheard returns label texts that a screen reader would not reach, so an empty
        // list means every figure is heard.
        EXPECT_EQ(labelTextsUnheard(*report.view()), QStringList()) << "the cards' figures reach a screen reader";
    }
}

} // namespace
} // namespace qvtest
