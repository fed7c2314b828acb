// Storage Growth: the comparison of a folder with an earlier scan of it,
// the earlier scans found in a real History folder of real scans of a
// changing tree, and the sheet's choices and hand-overs.

#include "store/QVScanStoreTestSupport.h"
#include "support/QVAccessibleLabels.h"
#include "support/QVForeignWrite.h"
#include "support/QVScanFilesFixture.h"
#include "reports/QVReportTableView.h"
#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "platform/QVDateFormat.h"
#include "platform/QVDispatch.h"
#include "reports/QVGrowthBaselines.h"
#include "reports/QVStorageGrowthViewController.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {
namespace {

// A negative change is shown with the Unicode minus sign. A value the scan lacks is shown as an em
// dash. A day is 86400 seconds.
const QString minus = QStringLiteral("\u2212");
const QString dash = QStringLiteral("\u2014");
constexpr double day = 86400;

// Builds a file node (the false argument) of the given size. `now` says whether the child belongs
// to the current scan or to the earlier one.
QVGrowthChild child(const std::string &path, uint64_t size, bool now)
{
    return QVGrowthChild::of(sizedNode(path, false, size), now);
}

QVGrowthChild synthetic(const std::string &folder, const char *name, uint64_t size, bool aggregate, bool now)
{
    // The node is made as a folder at the parent's own path and then renamed to the special name.
    // An aggregate gives the group of smaller objects; otherwise the node is virtual, as the
    // hidden-space entry is.
    QVScanNodePtr node = sizedNode(folder, true, size);
    node->setName(name);
    (aggregate ? node->setAggregate(true) : node->setVirtualNode(true));
    return QVGrowthChild::of(node, now);
}

// Holds the shown text of a growth row plus whether it can be queued. The defaulted == lets a
// whole table be compared in one expectation.
struct Row {
    QString location;
    QString previous;
    QString current;
    QString change;
    bool present;
    bool operator==(const Row &) const = default;
};

// Lets gtest print a mismatched row readably; a present row is marked "queueable".
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.location.toStdString() << " | " << row.previous.toStdString() << " | " << row.current.toStdString()
         << " | " << row.change.toStdString() << (row.present ? " | queueable" : "");
}

// Drops each row's node and numeric delta, so the expectations compare only what the table
// displays.
std::vector<Row> rowsOf(const QVGrowthComparison &comparison)
{
    std::vector<Row> rows;
    for (const QVGrowthRow &row : comparison.rows)
        rows.push_back({row.location, row.previous, row.current, row.change, row.present});
    return rows;
}

// A disk's root, then and now: files that grew, shrank, came and went, one
// that did not change, and the root's group and hidden space, which carry
// the root's own path and still stay two rows of their own.
TEST(QVGrowthComparison, ListsEachChangedChildOnceLargestChangeFirst)
{
    QVGrowthFolder then;
    // The earlier total is 100+500+300+50+40+1300 = 2290; the current total is
    // 400+200+250+50+70+1200 = 2170.
    then.size = 2290;
    then.scanDate = 1000;
    then.children = {child("/d/x", 100, false), child("/d/y", 500, false), child("/d/z", 300, false),
                     child("/d/e", 50, false), synthetic("/d", QVSmallerObjectsName, 40, true, false),
                     synthetic("/d", QVHiddenSpaceName, 1300, false, false)};
    QVGrowthFolder now;
    now.size = 2170;
    now.scanDate = 1000 + 3 * day;
    now.children = {child("/d/x", 400, true), child("/d/y", 200, true), child("/d/w", 250, true),
                    child("/d/e", 50, true), synthetic("/d", QVSmallerObjectsName, 70, true, true),
                    synthetic("/d", QVHiddenSpaceName, 1200, false, true)};

    // Traced: x +300, y −300, z −300 (gone), w +250 (new), hidden −100, smaller +30. e is
    // unchanged and gives no row. Rows are ordered by the size of the change, ties keeping x, y,
    // z. 1300 bytes reads "1.3 KB", so the units step by 1000.
    const QVGrowthComparison comparison = QVCompareGrowth(now, then);
    EXPECT_EQ(rowsOf(comparison), (std::vector<Row>{
                                      {"x", "100 B", "400 B", "+300 B", true},
                                      {"y", "500 B", "200 B", minus + "300 B", true},
                                      {"z", "300 B", dash, minus + "300 B", false},
                                      {"w", dash, "250 B", "+250 B", true},
                                      {"hidden space\u2026", "1.3 KB", "1.2 KB", minus + "100 B", false},
                                      {"smaller objects\u2026", "40 B", "70 B", "+30 B", false},
                                  }));
    // A row's node comes from the current scan.
    EXPECT_EQ(comparison.rows[0].node, now.children[0].node);
    EXPECT_FALSE(comparison.rows[2].node) << "a child only the earlier scan has is no node of the browser";
    // Added is 300+250+30 = 580 and removed is 300+300+100 = 700. The net, 580−700 = −120, equals
    // 2170−2290, so the tone is Shrank.
    EXPECT_EQ(comparison.added, 580u);
    EXPECT_EQ(comparison.removed, 700u);
    EXPECT_EQ(comparison.net, -120);
    EXPECT_EQ(comparison.tone, QVGrowthTone::Shrank);
    EXPECT_EQ(comparison.netText, minus + "120 B");
    EXPECT_EQ(comparison.detail, QStringLiteral("Compared over 3.0 days \u2022 6 changed locations"));
}

TEST(QVGrowthComparison, GivesTheSpanAndForADiskThatFillsWhenItIsFull)
{
    struct Case {
        const char *name;
        std::optional<double> then;
        int64_t net;
        bool volume;
        uint64_t free;
        const char *detail;
    };
    const double now = 1'700'000'000;
    const Case cases[] = {
        {"a second short of a day", now - (day - 1), 0, false, 0, "Compared over 24.0 hours \u2022 0 changed locations"},
        {"exactly a day", now - day, 0, false, 0, "Compared over 1.0 days \u2022 0 changed locations"},
        {"an earlier scan dated later", now + 60, 0, false, 0, "Compared over 0.0 hours \u2022 0 changed locations"},
        {"no date", std::nullopt, 0, false, 0, "Compared with a scan without a date \u2022 0 changed locations"},
        // 1 GB a day with 10 GB free: about 10 days.
        {"a filling disk", now - 2 * day, 2'000'000'000, true, 10'000'000'000,
         "Compared over 2.0 days \u2022 0 changed locations \u2022 about 10 days until full at this rate"},
        {"a filling folder", now - 2 * day, 2'000'000'000, false, 10'000'000'000,
         "Compared over 2.0 days \u2022 0 changed locations"},
        {"a shrinking disk", now - 2 * day, -2'000'000'000, true, 10'000'000'000,
         "Compared over 2.0 days \u2022 0 changed locations"},
        {"a full disk", now - 2 * day, 2'000'000'000, true, 0, "Compared over 2.0 days \u2022 0 changed locations"},
        // 1 KB a day with 36.5 MB free: 36500 days, too far to tell.
        {"a far projection", now - 2 * day, 2000, true, 36'500'000, "Compared over 2.0 days \u2022 0 changed locations"},
        {"just below the limit", now - 2 * day, 2000, true, 36'499'000,
         "Compared over 2.0 days \u2022 0 changed locations \u2022 about 36499 days until full at this rate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVGrowthFolder then;
        // The earlier size is large enough that adding the negative net cannot wrap below zero.
        then.size = 100'000'000'000;
        then.scanDate = c.then;
        QVGrowthFolder current;
        // The size goes through int64_t so that a negative net subtracts.
        current.size = uint64_t(int64_t(then.size) + c.net);
        current.scanDate = now;
        current.isVolumeRoot = c.volume;
        current.volumeFreeSpace = c.free;
        const QVGrowthComparison comparison = QVCompareGrowth(current, then);
        EXPECT_EQ(comparison.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(comparison.tone, c.net > 0 ? QVGrowthTone::Grew : c.net < 0 ? QVGrowthTone::Shrank
                                                                              : QVGrowthTone::Unchanged);
        if (c.net == 0) {
            // A net of zero is still written with a unit.
            EXPECT_EQ(comparison.netText, QStringLiteral("Zero KB"));
        }
    }
}

TEST(QVGrowthComparison, KeepsFiveHundredRowsAndCountsEveryChange)
{
    QVGrowthFolder then;
    QVGrowthFolder now;
    // File i grows by i+1 bytes, so file599 changed most (+600) and file0 least (+1).
    for (int i = 0; i < 600; ++i) {
        const std::string path = "/f/file" + std::to_string(i);
        then.children.push_back(child(path, 1000, false));
        now.children.push_back(child(path, 1000 + uint64_t(i + 1), true));
    }
    const QVGrowthComparison comparison = QVCompareGrowth(now, then);
    // Only the 500 largest changes are kept, so the last row is file100 (+101).
    ASSERT_EQ(comparison.rows.size(), 500u);
    EXPECT_EQ(comparison.rows.front().location, QStringLiteral("file599"));
    EXPECT_EQ(comparison.rows.back().location, QStringLiteral("file100"));
    // Added still sums all 600 growths, 1+2+…+600 = 180300. The detail, however, counts the 500
    // rows kept.
    EXPECT_EQ(comparison.added, 600u * 601u / 2);
    EXPECT_TRUE(comparison.detail.endsWith(QStringLiteral("500 changed locations")));
}

// Real scans of a folder that changes between them, kept in a History
// folder beside scans of other places.
class GrowthHistory : public ::testing::Test {
protected:
    GrowthHistory() { QVScanHistoryFiles::historyDirectory(); }

    // Scans the folder as it is now and keeps the scan in History under
    // `name`, dated `date`; answers the file.
    std::string keepScan(const std::string &name, double date, const std::string &location = {})
    {
        // With no location given, the test's own folder is scanned.
        QVScanNodePtr root = scannedTree(location.empty() ? folder.path() : location);
        root->setScanDate(date);
        const std::string file = data.history() + "/" + name;
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(root, file, &error)) << error.localizedDescription.toStdString();
        return file;
    }

    QVGrowthQuery queryFor(const std::string &shownFile, double shownDate, const std::string &folderPath) const
    {
        // Gives the shown scan's file, root path and date, then the folder to compare. Both paths
        // are standardized as the lookups require.
        return {{shownFile, QVStandardizePath(folder.path()), shownDate}, {QVStandardizePath(folderPath)}};
    }

    DataFolder data;
    // The folder lies in a parent of its own, so that a scan of the
    // location one level up walks only what the test made.
    TempTree parent;
    // The folder is built inside `parent`, so it must be declared after it.
    TempTree folder{parent.path()};
};

TEST_F(GrowthHistory, ComparesTheFolderWithItsEarlierScansOfThisLocationOnly)
{
    // One MiB, so the file sizes below are whole multiples of 2^20 bytes.
    constexpr size_t mb = 1 << 20;
    folder.makeFile("docs/grows.bin", 1 * mb);
    folder.makeFile("docs/shrinks.bin", 3 * mb);
    folder.makeFile("docs/goes.bin", 2 * mb);
    folder.makeFile("docs/stays.bin", 1 * mb);
    // The first scan is dated 1000. Every scan after it is dated in days from there, so the
    // comparison with it spans 3.0 days.
    const std::string first = keepScan("1000-first.sqlite", 1000);
    writeBytesAt(folder.pathOf("docs/grows.bin"), 1 * mb, 2 * mb, 'g');
    ::truncate(folder.pathOf("docs/shrinks.bin").c_str(), off_t(mb));
    ::unlink(folder.pathOf("docs/goes.bin").c_str());
    folder.makeFile("docs/comes.bin", 4 * mb);
    // The second scan sees all four changes: one file grown, one truncated, one removed and one
    // added.
    const std::string second = keepScan("2000-second.sqlite", 1000 + 2 * day);
    // Another location whose tree holds this folder: never a baseline.
    keepScan("3000-parent.sqlite", 1000 + 2.5 * day, parent.path());
    // The scan on show, and a copy of it read back a little apart.
    const std::string shown = keepScan("4000-shown.sqlite", 1000 + 3 * day);
    // Only the second and first scans are expected as baselines, newest first. The copy read 0.4
    // seconds before the shown scan is not listed, nor is the scan of the parent.
    keepScan("3500-copy.sqlite", 1000 + 3 * day - 0.4);

    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(shown, nullptr);
    ASSERT_TRUE(store);
    // The folder is looked up in the shown scan's tree, as the browser would hand it.
    const QVScanNodePtr docs = store->nodeAtPath(folder.pathOf("docs"));
    ASSERT_TRUE(docs);
    const QVGrowthQuery query = queryFor(shown, 1000 + 3 * day, folder.pathOf("docs"));
    // The first comparison is against the newest baseline, the second scan. The tree has not
    // changed since that scan, so it has no rows.
    const QVStorageGrowthData growth =
        QVProduceStorageGrowth(docs, 1000 + 3 * day, query, QVRetainedScanURLsInDirectory(data.history()));
    std::vector<std::string> baselines;
    for (const QVGrowthBaseline &baseline : growth.history.baselines)
        baselines.push_back(QVLastPathComponent(baseline.file));
    EXPECT_EQ(baselines, (std::vector<std::string>{"2000-second.sqlite", "1000-first.sqlite"}));
    EXPECT_FALSE(growth.history.error);
    ASSERT_TRUE(growth.first);
    EXPECT_FALSE(docs->scanDate()) << "the browser's node is given no date";

    // Against the newest earlier scan: the same tree, nothing changed.
    EXPECT_TRUE(growth.first->rows.empty());
    // Against the first: every change, with what du sees as sizes.
    QVError error;
    // Index 1 is the oldest baseline, the first scan.
    const std::optional<QVGrowthFolder> oldest = QVReadGrowthBaseline(growth.history.baselines[1], query, &error);
    ASSERT_TRUE(oldest) << error.localizedDescription.toStdString();
    const QVGrowthComparison comparison = QVCompareGrowth(growth.now, *oldest);
    std::map<std::string, std::pair<int64_t, bool>> changes;
    for (const QVGrowthRow &row : comparison.rows)
        changes[row.location.toStdString()] = {row.delta, row.present};
    // Expected sizes come from each file's allocated bytes, not from its length.
    const auto size = [&](const char *name) { return int64_t(allocatedBytes(folder.pathOf(std::string("docs/") + name))); };
    EXPECT_EQ(changes, (std::map<std::string, std::pair<int64_t, bool>>{
                           {"comes.bin", {size("comes.bin"), true}},
                           {"goes.bin", {-int64_t(2 * mb), false}},
                           {"grows.bin", {size("grows.bin") - int64_t(mb), true}},
                           {"shrinks.bin", {size("shrinks.bin") - int64_t(3 * mb), true}},
                       }));
    // stays.bin is unchanged, so four of the five files are counted.
    EXPECT_EQ(comparison.detail, QStringLiteral("Compared over 3.0 days \u2022 4 changed locations"));
    // The trees read from them are let go off the main thread.
    ASSERT_TRUE(QVWaitForBackgroundWork());
    EXPECT_FALSE(QVScanStore::isOpenAtURL(first)) << "an earlier scan is closed once read";
    EXPECT_FALSE(QVScanStore::isOpenAtURL(second));
}

TEST_F(GrowthHistory, TakesAtMostFiftyBaselinesAndReportsWhatCouldNotBeRead)
{
    folder.makeFile("a.bin", 8192);
    // 55 scans are dated 1000 to 1054, one second apart.
    for (int i = 0; i < 55; ++i)
        keepScan(std::to_string(1000 + i) + "-a.sqlite", 1000 + i);
    // Newer than every earlier scan and unreadable.
    std::ofstream(data.history() + "/9999-broken.sqlite") << "not a database";
    const QVGrowthQuery query = queryFor("", 5000, folder.path());
    const QVGrowthHistory history = QVFindGrowthBaselines(QVRetainedScanURLsInDirectory(data.history()), query);
    // The 50 newest are kept, ordered newest first, so the list runs from 1054 down to 1005.
    ASSERT_EQ(history.baselines.size(), 50u);
    EXPECT_EQ(QVLastPathComponent(history.baselines.front().file), "1054-a.sqlite");
    EXPECT_EQ(QVLastPathComponent(history.baselines.back().file), "1005-a.sqlite");
    // The unreadable file does not stop the readable ones from being listed; its failure is kept
    // in `error`.
    ASSERT_TRUE(history.error) << "kept, for when no baseline is found";

    // A folder no earlier scan holds has no baseline.
    EXPECT_TRUE(QVFindGrowthBaselines(QVRetainedScanURLsInDirectory(data.history()),
                                      queryFor("", 5000, folder.pathOf("new")))
                    .baselines.empty());
}

// An earlier scan whose stored date no scan can have is still offered,
// its date said to be unknown: never passed off as a scan of today.
TEST_F(GrowthHistory, AnEarlierScanWhoseDateCannotBeIsOfferedAsNotRecorded)
{
    folder.makeFile("a.bin", 8192);
    keepScan("1000-older.sqlite", 1000);
    const std::string damaged = keepScan("2000-damaged.sqlite", 2000);
    // Overwrites the stored date with a value far outside any real scan date.
    RawDatabase(damaged).exec("UPDATE scan_metadata SET scan_date=1e300");
    const QVScanNodePtr now = scannedTree(folder.path());
    const QVGrowthQuery query = queryFor("", 3000, folder.path());
    const QVStorageGrowthData growth =
        QVProduceStorageGrowth(now, 3000, query, QVRetainedScanURLsInDirectory(data.history()));
    // Both scans are still listed despite the damaged date.
    ASSERT_EQ(growth.history.baselines.size(), 2u);

    QVStorageGrowthViewController sheet(growth.now, QStringLiteral("folder"), query, growth.history.baselines,
                                        growth.first);
    sheet.view();
    ASSERT_EQ(sheet.comparisonPopup()->count(), 2);
    // The damaged scan comes first and its date is shown as "Not recorded"; the older scan keeps
    // its formatted date.
    EXPECT_EQ(sheet.comparisonPopup()->itemText(0), QStringLiteral("Not recorded"));
    EXPECT_EQ(sheet.comparisonPopup()->itemText(1), QVFormatMediumDateShortTime(1000));
    // Lets the sheet's background read of the chosen baseline finish, waiting up to 10000.
    ASSERT_TRUE(QVWaitForBackgroundWork(10000));
}

// Earlier scans are found by one look-up of the folder's path, without
// reading their trees: one whose rows' links form a loop is still offered,
// and reading it says the file is damaged instead of comparing with what
// it holds; the scan before it still compares.
TEST_F(GrowthHistory, AnEarlierScanWithALoopOfParentsSaysSoWhenRead)
{
    folder.makeFile("docs/sub/a.bin", 8192);
    keepScan("1000-older.sqlite", 1000);
    const std::string damaged = keepScan("2000-damaged.sqlite", 2000);
    // Makes docs the child of its own subfolder docs/sub, so following parents from either row
    // never ends.
    const std::string loop = "UPDATE items SET parent_id=(SELECT id FROM items WHERE path='"
        + QVStandardizePath(folder.pathOf("docs/sub")) + "') WHERE path='"
        + QVStandardizePath(folder.pathOf("docs")) + "'";
    EXPECT_EQ(qvtest::writeAsAnotherProgram(damaged, loop), 1);
    const QVScanNodePtr now = scannedTree(folder.path());
    const QVGrowthQuery query = queryFor("", 3000, folder.path());
    const QVStorageGrowthData growth =
        QVProduceStorageGrowth(now, 3000, query, QVRetainedScanURLsInDirectory(data.history()));
    // The baselines are found from the folder's path without reading their trees, so the damaged
    // scan is still listed, and first because it is newest.
    ASSERT_EQ(growth.history.baselines.size(), 2u);
    EXPECT_EQ(growth.history.baselines.front().file, damaged);
    // Reading the newest baseline fails, so there is no first comparison but an error naming the
    // loop.
    EXPECT_FALSE(growth.first);
    ASSERT_TRUE(growth.firstError);
    EXPECT_TRUE(growth.firstError->localizedDescription.contains(QString::fromUtf8(QVScanStoreLoopMessage)))
        << growth.firstError->localizedDescription.toStdString();

    QVError error;
    const std::optional<QVGrowthFolder> older = QVReadGrowthBaseline(growth.history.baselines[1], query, &error);
    ASSERT_TRUE(older) << error.localizedDescription.toStdString();
    // The older scan holds the same tree as now, so the comparison has no rows.
    EXPECT_TRUE(QVCompareGrowth(QVGrowthFolderOf(now, 3000), *older).rows.empty());
    ASSERT_TRUE(QVWaitForBackgroundWork()); // the trees read from it are let go off the main thread
    EXPECT_FALSE(QVScanStore::isOpenAtURL(damaged));
}

// The sheet: one pop-up item per earlier scan (the newest chosen), an
// earlier scan read when chosen, and only rows of children that exist now
// handed to the Delete Queue.
TEST(QVStorageGrowthSheet, ComparesWithTheChosenScanAndHandsOnOnlyPresentChildren)
{
    QVGrowthFolder now;
    now.size = 600;
    now.scanDate = 10 * day;
    // Now: a 400, b 200 (600). Against newest (a 300, b 200) only a changed, by +100. Against
    // oldest (a 100, gone 200) a is +300, b is +200 and gone is −200. That gives 3 rows, net
    // 600−300 = +300 and 200 removed.
    now.children = {child("/f/a", 400, true), child("/f/b", 200, true)};
    QVGrowthFolder newest;
    newest.size = 500;
    newest.scanDate = 9 * day;
    newest.children = {child("/f/a", 300, false), child("/f/b", 200, false)};
    QVGrowthFolder oldest;
    oldest.size = 300;
    oldest.scanDate = 1 * day;
    oldest.children = {child("/f/a", 100, false), child("/f/gone", 200, false)};
    // Both baselines carry the same date, so their pop-up texts match while each still gets its
    // own item.
    const std::vector<QVGrowthBaseline> baselines{{"/h/9.sqlite", 9 * day}, {"/h/1.sqlite", 9 * day}};

    // The newest comparison is passed in already computed; only choosing the other scan calls the
    // reader.
    QVStorageGrowthViewController sheet(now, QStringLiteral("f"), {}, baselines, QVCompareGrowth(now, newest));
    // The gate is held by a shared pointer, so the reader's copy of the lambda can still reach it
    // after this scope ends.
    auto gate = std::make_shared<Gate>();
    // The reader checks that the chosen baseline is the older file. It blocks on the gate, so the
    // test can see the sheet while the read is under way.
    sheet.setBaselineReader([gate, oldest](const QVGrowthBaseline &baseline, const QVGrowthQuery &, QVError *) {
        EXPECT_EQ(baseline.file, "/h/1.sqlite");
        gate->wait();
        return std::optional<QVGrowthFolder>(oldest);
    });
    QVScanNodeList handed;
    // Records what the sheet hands to the Delete Queue and reports all of it accepted.
    sheet.setMoveHandler([&](const QVScanNodeList &nodes, QVMoveAccepted done) {
        handed = nodes;
        done(nodes);
    });
    int cleanups = 0;
    sheet.setCleanupHandler([&] { ++cleanups; });
    sheet.view();
    ASSERT_EQ(sheet.comparisonPopup()->count(), 2);
    EXPECT_EQ(sheet.comparisonPopup()->itemText(0), sheet.comparisonPopup()->itemText(1))
        << "two scans of the same minute still get an item each";
    ASSERT_EQ(sheet.rows().size(), 1u);
    EXPECT_EQ(sheet.netValue()->text(), QStringLiteral("+100 B"));
    EXPECT_EQ(sheet.addedValue()->text(), QStringLiteral("100 B"));
    EXPECT_EQ(sheet.removedValue()->text(), QStringLiteral("Zero KB")) << "nothing removed still says its unit";
    // Free space is shown only for a volume root, and this folder is not one.
    EXPECT_EQ(sheet.freeValue()->text(), dash) << "a folder scan has no free space to show";

    // Choosing item 1 starts the read of the older scan. Until it finishes, the sheet reports it
    // is reading and clears the old rows.
    sheet.comparisonChanged(1);
    EXPECT_TRUE(sheet.isReadingBaseline());
    EXPECT_TRUE(sheet.rows().empty());
    // Releasing the gate lets the reader return the oldest folder.
    gate->open();
    ASSERT_TRUE(spinUntil([&] { return !sheet.isReadingBaseline(); }));
    ASSERT_EQ(sheet.rows().size(), 3u);
    EXPECT_EQ(sheet.netValue()->text(), QStringLiteral("+300 B"));
    EXPECT_EQ(sheet.removedValue()->text(), QStringLiteral("200 B"));
    EXPECT_EQ(labelTextsUnheard(*sheet.view()), QStringList()) << "the figures reach a screen reader";

    // The row of a child only the earlier scan has is never handed on.
    QItemSelectionModel *selection = sheet.tableView()->selectionModel();
    int goneRow = -1;
    for (size_t i = 0; i < sheet.rows().size(); ++i)
        if (sheet.rows()[i].location == QStringLiteral("gone"))
            goneRow = int(i);
    ASSERT_GE(goneRow, 0);
    // Selects only the row of the removed child, which has no current node.
    selection->select(sheet.tableView()->model()->index(goneRow, 0),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // With only that row selected the queue button stays hidden.
    EXPECT_TRUE(sheet.queueButton()->isHidden());
    sheet.tableView()->selectAll();
    EXPECT_FALSE(sheet.queueButton()->isHidden());
    sheet.queueButton()->click();
    // With every row selected, only a and b are handed on; the row of gone is left out.
    EXPECT_EQ(handed, (QVScanNodeList{now.children[0].node, now.children[1].node}));

    sheet.cleanupButton()->click();
    EXPECT_EQ(cleanups, 1);
    // Waits for any background reads started by the sheet before it is destroyed.
    QVWaitForBackgroundWork(10000);
}

TEST(QVStorageGrowthSheet, SaysWhenThereIsNoEarlierScan)
{
    // An empty folder with no baselines and no first comparison.
    QVStorageGrowthViewController sheet(QVGrowthFolder{}, QString(), {}, {}, std::nullopt);
    sheet.view();
    // With no earlier scan there is nothing to choose, so the pop-up is disabled and holds a
    // single explanatory item.
    EXPECT_FALSE(sheet.comparisonPopup()->isEnabled());
    EXPECT_EQ(sheet.comparisonPopup()->itemText(0), QStringLiteral("No earlier scan available"));
    EXPECT_EQ(sheet.netValue()->text(), QStringLiteral("No baseline"));
    EXPECT_EQ(sheet.summaryDetail()->text(),
              QStringLiteral("Complete another scan of this location to start tracking growth."));
    EXPECT_EQ(sheet.addedValue()->text(), dash);
    EXPECT_TRUE(sheet.rows().empty());
    EXPECT_EQ(labelTextsUnheard(*sheet.view()), QStringList()) << "the reason reaches a screen reader";
}

} // namespace
} // namespace qvtest
