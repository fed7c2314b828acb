// Guided Cleanup's plan: which candidates it keeps, how it groups them and
// labels the groups, and that a scan gives the same plan from its database
// as from its tree in memory.

#include "store/QVScanStoreTestSupport.h"
#include "cleanup/QVCleanupReason.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVClock.h"
#include "platform/QVPath.h"
#include "reports/QVCleanupPlan.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

// Decimal megabytes: 90 * mb is 90,000,000 bytes.
constexpr uint64_t mb = 1'000'000;
// Read once, so every item's age in the sample is measured from the same instant that the root's
// scan date uses.
const double now = QVSecondsSince1970();
constexpr double day = 86400;

// Adds a child called name under parent, dated ageDays before now, and adds size to parent alone.
// Grandparents do not grow, so a caller that nests items must add the inner folder's size further
// up itself.
QVScanNodePtr item(const QVScanNodePtr &parent, const std::string &name, uint64_t size, double ageDays,
                   bool directory = false)
{
    QVScanNodePtr node = sizedNode(parent->url() + "/" + name, directory, size);
    node->setName(name);
    // Example: ageDays 200 dates the item 17,280,000 seconds before now.
    node->setModificationDate(now - ageDays * day);
    parent->addChild(node);
    parent->setSize(parent->size() + size);
    return node;
}

// A folder with one item of most reasons, a cache folder whose files it
// covers, items too small or too new for a reason, and a queued folder.
QVScanNodePtr sampleTree()
{
    // The root starts at zero bytes. Each item() call below grows only its direct parent, and the
    // explicit setSize calls make up the rest.
    QVScanNodePtr root = sizedNode("/srv/data", true, 0);
    root->setName("data");
    root->setScanDate(now);
    QVScanNodePtr caches = item(root, ".cache", 0, 1, true);
    QVScanNodePtr big = item(caches, "big", 0, 60, true);
    item(big, "blob1", 90 * mb, 60);
    item(big, "blob2", 60 * mb, 60);
    // big holds 150 MB (90 + 60), which item() added to big only, so carry it into .cache and into
    // the root.
    caches->setSize(caches->size() + big->size());
    root->setSize(root->size() + big->size());
    item(caches, "small", 1 * mb, 60, true);
    QVScanNodePtr a = item(root, "a", 0, 1, true);
    item(a, ".DS_Store", 4096, 1);
    // b's .DS_Store is larger than a's. With b excluded, the plan's last entry is a's 4096-byte
    // file.
    QVScanNodePtr queued = item(root, "b", 0, 1, true);
    item(queued, ".DS_Store", 8192, 1);
    item(root, "old.zip", 200 * mb, 200);
    // Same size as old.zip but only two days old, so it stays out of the expected plan.
    item(root, "new.zip", 200 * mb, 2);
    QVScanNodePtr downloads = item(root, "Downloads", 0, 1, true);
    item(downloads, "setup.dmg", 300 * mb, 200);
    item(downloads, "movie.mkv", 120 * mb, 200);
    // Zero bytes, so it stays out however old it is.
    item(root, "empty.zip", 0, 300);
    // Downloads (420 MB), a and b got their files after they were added to the root, so their
    // sizes reach the root only here.
    root->setSize(root->size() + downloads->size() + a->size() + queued->size());
    return root;
}

// Pairs each planned file's URL with its reason, looked up by standardized path, which is the key
// form the plan's reasons map uses.
std::vector<std::pair<std::string, std::string>> planOf(const QVCleanupPlanItems &plan)
{
    std::vector<std::pair<std::string, std::string>> listed;
    for (const QVScanNodePtr &file : plan.files)
        listed.emplace_back(file->url(), plan.reasons.at(QVStandardizePath(file->url())).toStdString());
    return listed;
}

TEST(QVCleanupPlan, GivesTheSamePlanFromTheDatabaseAsFromTheTreeInMemory)
{
    const QVScanNodePtr root = sampleTree();
    const QVExcludedPaths excluded({"/srv/data/b"});
    const QVCleanupPlanItems inMemory = QVGatherCleanupPlan(root, excluded);
    // Ordered by size, largest first: setup.dmg 300 MB, old.zip 200 MB, .cache/big 150 MB,
    // movie.mkv 120 MB, then a/.DS_Store at 4096 bytes.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/srv/data/Downloads/setup.dmg", QVCleanupReasonOldDownloadedArchive},
        {"/srv/data/old.zip", QVCleanupReasonOldArchive},
        {"/srv/data/.cache/big", QVCleanupReasonCache},
        {"/srv/data/Downloads/movie.mkv", QVCleanupReasonOldDownload},
        {"/srv/data/a/.DS_Store", QVCleanupReasonDesktopMetadata},
    };
    EXPECT_EQ(planOf(inMemory), expected);
    EXPECT_FALSE(inMemory.error);

    TempTree folder;
    QVError error;
    // Saving and reopening makes the second plan come from rows read back, not from the nodes
    // built above.
    ASSERT_TRUE(QVScanStore::writeRootNode(root, folder.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(folder.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVCleanupPlanItems fromDatabase = QVGatherCleanupPlan(store->rootNode(), excluded);
    EXPECT_EQ(planOf(fromDatabase), expected);
    EXPECT_FALSE(fromDatabase.error);

    // Each reason here has one file, so each group holds one file and the groups follow the plan's
    // size order. Only Cache and DesktopMetadata are labelled generally safe.
    const std::vector<QVCleanupGroup> groups = QVBuildCleanupGroups(fromDatabase.files, fromDatabase.reasons);
    std::vector<std::tuple<std::string, std::string, size_t>> shown;
    for (const QVCleanupGroup &group : groups)
        shown.emplace_back(group.title.toStdString(), group.risk().toStdString(), group.files.size());
    EXPECT_EQ(shown, (std::vector<std::tuple<std::string, std::string, size_t>>{
                         {QVCleanupReasonOldDownloadedArchive, "Review recommended", 1},
                         {QVCleanupReasonOldArchive, "Review recommended", 1},
                         {QVCleanupReasonCache, "Generally safe", 1},
                         {QVCleanupReasonOldDownload, "Review recommended", 1},
                         {QVCleanupReasonDesktopMetadata, "Generally safe", 1},
                     }));
}

// A scan the program made keeps its tree in memory once it is saved: the
// tree is given its database, its nodes have no rows. The plan still comes
// whole, never empty as if there were nothing to clean up.
TEST(QVCleanupPlan, AWalkedScanGivenItsDatabaseAfterItsSaveGivesItsWholePlan)
{
    const QVScanNodePtr root = sampleTree();
    TempTree folder;
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(root, folder.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(folder.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVExcludedPaths excluded({"/srv/data/b"});
    // Gathered before the tree is given its database, as the baseline to compare against.
    const QVCleanupPlanItems beforeTheSave = QVGatherCleanupPlan(root, excluded);
    // Requiring five entries keeps the later comparison from passing with two empty plans.
    ASSERT_EQ(beforeTheSave.files.size(), 5u);
    // The same in-memory tree now has the store attached; gathering again must give the identical
    // plan.
    root->tree().setStore(store);
    const QVCleanupPlanItems afterTheSave = QVGatherCleanupPlan(root, excluded);
    EXPECT_EQ(planOf(afterTheSave), planOf(beforeTheSave));
    EXPECT_FALSE(afterTheSave.error);
}

// The largest 500 are kept however the tree lists them: here it lists the
// smallest first.
TEST(QVCleanupPlan, KeepsTheLargestFiveHundredItems)
{
    QVScanNodePtr root = sizedNode("/srv/many", true, 0);
    for (int i = 0; i < 600; ++i) {
        QVScanNodePtr folder = item(root, "d" + std::to_string(i), 0, 1, true);
        // Sizes rise with the index, from 4096 to 600 * 4096 bytes, so the tree lists the smallest
        // first.
        item(folder, ".DS_Store", 4096 * uint64_t(i + 1), 1);
        root->setSize(root->size() + folder->size());
    }
    const QVCleanupPlanItems plan = QVGatherCleanupPlan(root, QVExcludedPaths());
    // Of 600 candidates the limit keeps the 500 largest, i from 599 down to 100: 600 * 4096 first
    // and 101 * 4096 last.
    ASSERT_EQ(plan.files.size(), QVCleanupPlanLimit);
    EXPECT_EQ(plan.files.front()->size(), 600u * 4096);
    EXPECT_EQ(plan.files.back()->size(), 101u * 4096);
}

TEST(QVCleanupPlan, KeepsOnlySizedReasonedItemsOutsideKeptFoldersAndTheQueue)
{
    QVScanNodePtr root = sizedNode("/srv/data", true, 0);
    // Only this folder is attached to the root. The other nodes stand alone, so selection works
    // from their paths, not tree links.
    const QVScanNodePtr folder = item(root, "cachefolder", 500 * mb, 60, true);
    const QVScanNodePtr inside = sizedNode("/srv/data/cachefolder/inner", false, 100 * mb);
    // Its path starts with the folder's path as a string but is not inside the folder, so it must
    // be kept.
    const QVScanNodePtr nameAlike = sizedNode("/srv/data/cachefolder2", false, 90 * mb);
    const QVScanNodePtr empty = sizedNode("/srv/data/empty", false, 0);
    const QVScanNodePtr reasonless = sizedNode("/srv/data/plain.txt", false, 80 * mb);
    const QVScanNodePtr queued = sizedNode("/srv/data/queued/x", false, 70 * mb);
    const QVCleanupReasons reasons = {{"/srv/data/cachefolder", QStringLiteral("Folder reason")},
                                      {"/srv/data/cachefolder/inner", QStringLiteral("Inner reason")},
                                      {"/srv/data/cachefolder2", QStringLiteral("Alike reason")},
                                      {"/srv/data/empty", QStringLiteral("Empty reason")},
                                      {"/srv/data/queued/x", QStringLiteral("Queued reason")}};
    // Dropped are inner (inside a kept folder), empty (zero bytes), plain.txt (no reason) and
    // queued/x (under an excluded path). Kept in size order: cachefolder at 500 MB, then
    // cachefolder2 at 90 MB.
    const QVCleanupPlanItems plan = QVSelectCleanupPlanItems({folder, inside, nameAlike, empty, reasonless, queued},
                                                             reasons, QVExcludedPaths({"/srv/data/queued"}));
    EXPECT_EQ(plan.files, (QVScanNodeList{folder, nameAlike}));
}

TEST(QVCleanupPlan, LabelsEachReasonAndOrdersGroupsBySizeThenTitle)
{
    const struct {
        const char *title;
        bool safe;
    } labels[] = {
        {QVCleanupReasonDesktopMetadata, true},      {QVCleanupReasonDerivedData, true},
        {QVCleanupReasonCache, true},                {QVCleanupReasonTemporary, true},
        {QVCleanupReasonDeviceBackup, false},        {QVCleanupReasonXcodeArchive, false},
        {QVCleanupReasonDeviceSupport, false},       {QVCleanupReasonLogs, false},
        {QVCleanupReasonOldArchive, false},          {QVCleanupReasonOldDownloadedArchive, false},
        {QVCleanupReasonOldDownload, false},         {"Other cleanup opportunities", false},
    };
    // Only the first four reasons are generally safe; the catch-all title is not.
    for (const auto &label : labels)
        EXPECT_EQ(QVCleanupReasonIsGenerallySafe(QString::fromUtf8(label.title)), label.safe) << label.title;

    // /a/6 has no reason and lands in the catch-all group. Totals: Alpha 200 + 150 = 350, Beta 300
    // + 50 = 350, Zeta 100, catch-all 20. The tie between Alpha and Beta is broken by title.
    const QVScanNodeList files = {sizedNode("/a/1", false, 300), sizedNode("/a/2", false, 100),
                                  sizedNode("/a/3", false, 200), sizedNode("/a/4", false, 50),
                                  sizedNode("/a/5", false, 150), sizedNode("/a/6", false, 20)};
    const QVCleanupReasons reasons = {{"/a/1", QStringLiteral("Beta")},  {"/a/2", QStringLiteral("Zeta")},
                                      {"/a/3", QStringLiteral("Alpha")}, {"/a/4", QStringLiteral("Beta")},
                                      {"/a/5", QStringLiteral("Alpha")}};
    std::vector<QVCleanupGroup> groups = QVBuildCleanupGroups(files, reasons);
    std::vector<std::pair<std::string, uint64_t>> shown;
    for (const QVCleanupGroup &group : groups)
        shown.emplace_back(group.title.toStdString(), group.bytes);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, uint64_t>>{
                         {"Alpha", 350}, {"Beta", 350}, {"Zeta", 100}, {"Other cleanup opportunities", 20}}));
}

TEST(QVCleanupPlan, SummarisesTheTickedGroups)
{
    // Files are only resized, so counts come from files.size() with empty pointers, and bytes are
    // set directly.
    std::vector<QVCleanupGroup> groups(3);
    groups[0].files.resize(3);
    groups[0].bytes = 1'500'000;
    groups[1].files.resize(4);
    groups[1].bytes = 2'000'000;
    groups[2].files.resize(9);
    groups[2].bytes = 9'000'000;
    // With nothing selected the summary is a prompt, not a zero total.
    EXPECT_EQ(QVCleanupSelectionSummary(groups), QStringLiteral("Select one or more groups to review."));
    groups[0].selected = groups[1].selected = true;
    // Groups 0 and 1 give 3 + 4 = 7 items and 1,500,000 + 2,000,000 bytes = 3.5 MB. The 9 items of
    // the unselected group 2 are not counted.
    EXPECT_EQ(QVCleanupSelectionSummary(groups), QStringLiteral("7 items \u2022 3.5 MB potentially reclaimable"));
}

} // namespace
} // namespace qvtest
