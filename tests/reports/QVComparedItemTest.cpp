// A folder's group of smaller items ("smaller objects…") and a disk's
// presented root, looked for in earlier scans: Storage Growth and the PDF
// summary compare each with its like there (a group with that folder's
// group, members by path; a presented root with a presented root), never
// with the whole folder or the bare stored root.

#include "reports/QVComparedItem.h"

#include "engine/QVScanData.h"
#include "engine/QVVolumePresentation.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "reports/QVGrowthBaselines.h"
#include "reports/QVSummaryReportGatherer.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unistd.h>

namespace {

constexpr double day = 86400;
constexpr size_t kb = 1024;

std::set<std::string> namesOf(const std::vector<QVGrowthRow> &rows)
{
    std::set<std::string> names;
    for (const QVGrowthRow &row : rows)
        names.insert(row.location.toStdString());
    return names;
}

std::set<std::string> namesOf(const std::vector<QVSummaryReportFigures::Change> &changes)
{
    std::set<std::string> names;
    for (const auto &change : changes)
        names.insert(change.name.toStdString());
    return names;
}

QVScanNodePtr groupOf(const QVScanNodePtr &folder)
{
    for (const QVScanNodePtr &child : folder->children())
        if (child->isAggregate())
            return child;
    return nullptr;
}

// A folder of two large files and many small ones, which its scans group
// into "smaller objects…": scanned when it held too few items to group
// any, then with a group, then (the scan on show) with the large files
// and the group's members changed.
class ComparedGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeFile("docs/big.bin", 4096 * kb);
        folder.makeFile("docs/other.bin", 2048 * kb);
        folder.makeFile("docs/s0.txt", 4 * kb);
        keep("1000-ungrouped.sqlite", start - day);

        for (int i = 1; i < 10; ++i)
            folder.makeFile("docs/s" + std::to_string(i) + ".txt", 4 * kb);
        earlier = keep("2000-earlier.sqlite", start);

        ::unlink(folder.pathOf("docs/s0.txt").c_str());
        folder.makeFile("docs/s10.txt", 12 * kb);
        ::truncate(folder.pathOf("docs/big.bin").c_str(), off_t(1024 * kb));
        folder.makeFile("docs/new.bin", 3072 * kb);
        const std::string shownFile = keep("3000-shown.sqlite", start + 2 * day);
        store = QVScanStore::storeWithURL(shownFile, nullptr);
        ASSERT_NE(store, nullptr);
        root = store->rootNode();
        ASSERT_NE(root, nullptr);
        const QVScanNodePtr docs = store->nodeAtPath(folder.pathOf("docs"));
        ASSERT_NE(docs, nullptr);
        group = groupOf(docs);
        ASSERT_NE(group, nullptr) << "the scan should group the small files";
    }

    std::string keep(const std::string &name, double date)
    {
        QVScanNodePtr tree = qvtest::scannedTree(folder.path());
        EXPECT_NE(tree, nullptr);
        tree->setScanDate(date);
        const std::string file = history.pathOf(name);
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(tree, file, &error)) << error.localizedDescription.toStdString();
        return file;
    }

    // The group in the scan kept as `file`.
    QVScanNodePtr groupIn(const std::string &file)
    {
        const QVScanNodePtr retained = QVLoadRetainedScanRoot(file, nullptr);
        const QVScanNodePtr docs = retained ? QVScanData::nodeAtPath(retained, folder.pathOf("docs")) : nullptr;
        return docs ? groupOf(docs) : nullptr;
    }

    std::vector<std::string> urls() const { return QVRetainedScanURLsInDirectory(history.path()); }

    const double start = 1734000000;
    qvtest::TempTree folder;
    qvtest::TempTree history;
    std::string earlier;
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr root;
    QVScanNodePtr group;
};

TEST_F(ComparedGroup, StorageGrowthComparesTheGroupWithTheFoldersEarlierGroup)
{
    const QVComparedItem item = QVComparedItem::of(*group, false);
    EXPECT_TRUE(item.group);
    EXPECT_EQ(item.folderPath, QVStandardizePath(folder.pathOf("docs")));
    const QVGrowthQuery query{QVScanIdentity::ofRoot(root), item};
    const QVStorageGrowthData growth = QVProduceStorageGrowth(group, root->scanDate(), query, urls());

    ASSERT_EQ(growth.history.baselines.size(), 1u) << "the scan without a group holds nothing to compare";
    EXPECT_EQ(growth.history.baselines.front().file, earlier);
    ASSERT_TRUE(growth.first) << (growth.firstError ? growth.firstError->localizedDescription.toStdString() : "");
    const QVScanNodePtr then = groupIn(earlier);
    ASSERT_NE(then, nullptr);
    EXPECT_EQ(namesOf(growth.first->rows), (std::set<std::string>{"s0.txt", "s10.txt"}));
    EXPECT_EQ(growth.first->net, int64_t(group->size()) - int64_t(then->size()));
    for (const QVGrowthRow &row : growth.first->rows)
        EXPECT_EQ(row.present, row.location == QStringLiteral("s10.txt")) << row.location.toStdString();
}

TEST_F(ComparedGroup, ThePDFSummaryOfTheGroupListsAndComparesTheGroup)
{
    QVSummaryReportGatherer::Context context;
    context.scanRoot = root;
    context.retainedScanURLs = urls();
    context.now = start + 3 * day;
    QVError error;
    const std::optional<QVSummaryReportFigures> figures =
        QVSummaryReportGatherer(group, context, QVCancellationFlag()).gather(&error);
    ASSERT_TRUE(figures) << error.localizedDescription.toStdString();

    const QVScanNodePtr then = groupIn(earlier);
    ASSERT_NE(then, nullptr);
    ASSERT_EQ(figures->history.size(), 2u);
    EXPECT_EQ(figures->history[0].date, start + 2 * day);
    EXPECT_EQ(figures->history[0].size, group->size());
    EXPECT_EQ(figures->history[1].date, start);
    EXPECT_EQ(figures->history[1].size, then->size());
    EXPECT_EQ(figures->baselineSize, std::optional<uint64_t>(then->size()));
    EXPECT_EQ(namesOf(figures->changes), (std::set<std::string>{"s0.txt", "s10.txt"}));
}

// The root of a disk scan as the browser shows it: its size is the used
// space and a "hidden space…" item holds what the scan did not count. The
// summary of it compares with the earlier scan's root shown the same way.
TEST(ComparedPresentedRoot, ThePDFSummaryComparesWithTheEarlierRootPresentedAlike)
{
    qvtest::TempTree history;
    const auto volumeScan = [&](const std::string &name, double date, uint64_t aSize, uint64_t free) {
        QVScanNodePtr volume = QVScanNode::create("/vol", true);
        volume->setName("vol");
        volume->addChild(qvtest::sizedNode("/vol/a", false, aSize));
        volume->addChild(qvtest::sizedNode("/vol/b", false, 20000));
        volume->setVolumeRoot(true);
        volume->setVolumeCapacity(100000);
        volume->setVolumeFreeSpace(free);
        volume->setVolumeAvailableSpace(free);
        volume->setSize(100000 - free);
        volume->setScanDate(date);
        QVError error;
        EXPECT_TRUE(QVScanStore::writeRootNode(volume, history.pathOf(name), &error))
            << error.localizedDescription.toStdString();
        return volume;
    };
    volumeScan("1000-earlier.sqlite", 1000, 30000, 40000); // hidden space 10000
    const QVScanNodePtr now = volumeScan("2000-now.sqlite", 1000 + day, 35000, 30000); // hidden space 15000
    const QVScanNodePtr shown = QVVolumePresentation(now).root();
    ASSERT_EQ(shown->size(), 70000u);

    QVSummaryReportGatherer::Context context;
    context.scanRoot = now;
    context.retainedScanURLs = QVRetainedScanURLsInDirectory(history.path());
    context.now = 1000 + 2 * day;
    const std::optional<QVSummaryReportFigures> figures =
        QVSummaryReportGatherer(shown, context, QVCancellationFlag()).gather(nullptr);
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->history.size(), 2u);
    EXPECT_EQ(figures->history[1].size, 60000u);
    EXPECT_EQ(figures->baselineSize, std::optional<uint64_t>(60000));
    std::map<std::string, int64_t> changes;
    for (const auto &change : figures->changes)
        changes[change.name.toStdString()] = change.delta;
    EXPECT_EQ(changes, (std::map<std::string, int64_t>{{"a", 5000}, {QVHiddenSpaceName, 5000}}));
}

} // namespace
