#include "engine/QVVolumePresentation.h"

#include "engine/QVDirectoryScanner.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVError.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t GB = 1000ull * 1000 * 1000;
constexpr const char *volumePath = "/media/disk";

QVScanNodePtr item(const std::string &parentPath, const std::string &name, uint64_t size, bool directory = true)
{
    QVScanNodePtr node = QVScanNode::create(parentPath + "/" + name, directory);
    node->setSize(size);
    return node;
}

QVScanNodePtr group(const std::string &folderPath, const QVScanNodeList &children, std::optional<uint64_t> size = {})
{
    QVScanNodePtr node = QVScanNode::create(folderPath, true);
    node->setName(QVSmallerObjectsName);
    node->setAggregate(true);
    uint64_t sum = 0;
    for (const QVScanNodePtr &child : children) {
        node->addChild(child);
        sum += child->size();
    }
    node->setSize(size.value_or(sum));
    return node;
}

QVScanNodePtr hiddenSpace(const std::string &rootPath, uint64_t size)
{
    QVScanNodePtr node = QVScanNode::create(rootPath, false);
    node->setName(QVHiddenSpaceName);
    node->setVirtualNode(true);
    node->setSize(size);
    return node;
}

// How much of its file system a scanned mount shows.
enum class Mounted { WholeFileSystem, PartOfFileSystem };

// A scanned volume root with stored figures, sized as the scan sizes it: a
// mount of a whole file system stands for the used space (capacity − free)
// when its capacity is above the free space; a mount of part of one, or a
// volume without usable figures, weighs what its children weigh.
QVScanNodePtr volumeRoot(const QVScanNodeList &children, uint64_t capacity, uint64_t free,
                         const std::string &path = volumePath, Mounted mounted = Mounted::WholeFileSystem)
{
    QVScanNodePtr root = QVScanNode::create(path, true);
    root->setName("Backup");
    root->setVolumeRoot(true);
    root->setVolumeCapacity(capacity);
    root->setVolumeFreeSpace(free);
    root->setVolumeAvailableSpace(free);
    uint64_t sum = 0;
    for (const QVScanNodePtr &child : children) {
        root->addChild(child);
        sum += child->size();
    }
    const bool standsForUsedSpace = mounted == Mounted::WholeFileSystem && capacity > free;
    root->setSize(standsForUsedSpace ? capacity - free : sum);
    root->sortRecursively();
    return root;
}

std::vector<std::string> namesOf(const QVScanNodeList &nodes)
{
    std::vector<std::string> names;
    for (const QVScanNodePtr &node : nodes)
        names.push_back(node->name());
    return names;
}

const QVScanNode *childNamed(const QVScanNodePtr &parent, std::string_view name)
{
    for (const QVScanNodePtr &child : parent->children())
        if (child->nameView() == name)
            return child.get();
    return nullptr;
}

QVScanNodeList virtualChildren(const QVScanNodePtr &root)
{
    QVScanNodeList found;
    for (const QVScanNodePtr &child : root->children())
        if (child->isVirtualNode())
            found.push_back(child);
    return found;
}

// What a tree holds, node by node: path, name, size, flags, parent and
// children, to show it did not change.
struct NodeState {
    std::string url, name;
    uint64_t size;
    bool virtualNode, aggregate;
    const QVScanNode *parent;
    std::vector<const QVScanNode *> children;
    bool operator==(const NodeState &) const = default;
};

std::map<const QVScanNode *, NodeState> stateOf(const QVScanNodePtr &root)
{
    std::map<const QVScanNode *, NodeState> states;
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        QVScanNodePtr node = stack.back();
        stack.pop_back();
        NodeState state{node->url(), node->name(), node->size(), node->isVirtualNode(), node->isAggregate(),
                        node->parent(), {}};
        for (const QVScanNodePtr &child : node->children()) {
            state.children.push_back(child.get());
            stack.push_back(child);
        }
        states.emplace(node.get(), state);
    }
    return states;
}

TEST(QVVolumePresentationTest, FolderScanIsShownAsScanned)
{
    const std::string path = "/home/user/Projects";
    QVScanNodePtr root = QVScanNode::create(path, true);
    root->addChild(item(path, "Users", 30));
    root->addChild(group(path, {item(path, "System", 5), item(path, "a", 1, false)}));
    root->setSize(36);
    const auto before = stateOf(root);
    const QVVolumePresentation presentation(root);
    EXPECT_EQ(presentation.root(), root);
    EXPECT_FALSE(presentation.presentsVolume());
    EXPECT_EQ(stateOf(root), before);
    EXPECT_TRUE(virtualChildren(root).empty());
}

TEST(QVVolumePresentationTest, VisibleNamesLeaveTheirGroupWhichKeepsTheRest)
{
    const std::string p = volumePath;
    const QVScanNodeList files = {item(p, "a.log", 1 * GB, false), item(p, "b.log", 2 * GB, false),
                                  item(p, "c.log", 3 * GB, false)};
    QVScanNodePtr users = item(p, "Users", 100 * GB);
    QVScanNodeList groupChildren = files;
    groupChildren.push_back(users);
    QVScanNodePtr scannedGroup = group(p, groupChildren);
    QVScanNodePtr onlyPromoted = group(p, {item(p, "home", 20 * GB), item(p, "usr", 10 * GB)});
    onlyPromoted->setName("other group");
    QVScanNodePtr root = volumeRoot({item(p, "data", 200 * GB), scannedGroup, onlyPromoted}, 500 * GB, 100 * GB);
    const auto before = stateOf(root);

    const QVVolumePresentation presentation(root, [](const std::string &) { return true; });
    const QVScanNodePtr &shown = presentation.root();
    ASSERT_NE(shown, root);
    EXPECT_EQ(namesOf(shown->children()),
              (std::vector<std::string>{"data", "Users", "home", "usr", QVSmallerObjectsName, QVHiddenSpaceName}));
    // The group shown holds the three files and weighs their sum.
    const QVScanNode *shownGroup = childNamed(shown, QVSmallerObjectsName);
    ASSERT_NE(shownGroup, nullptr);
    EXPECT_NE(shownGroup, scannedGroup.get());
    EXPECT_EQ(shownGroup->size(), 6 * GB);
    EXPECT_EQ(namesOf(shownGroup->children()), (std::vector<std::string>{"c.log", "b.log", "a.log"}));
    // A group left empty is gone; the promoted folders are the scanned ones.
    EXPECT_EQ(childNamed(shown, "other group"), nullptr);
    EXPECT_EQ(childNamed(shown, "Users"), users.get());
    // Parents as shown.
    EXPECT_EQ(presentation.parentOf(*users), shown.get());
    EXPECT_EQ(presentation.parentOf(*files[0]), shownGroup);
    EXPECT_EQ(presentation.parentOf(*childNamed(shown, "data")), shown.get());
    EXPECT_EQ(presentation.parentOf(*shown), nullptr);
    // The scanned tree is untouched: same children, sizes and parents.
    EXPECT_EQ(stateOf(root), before);
    EXPECT_EQ(users->parent(), scannedGroup.get());
}

TEST(QVVolumePresentationTest, HiddenSpaceIsTheUsedSpaceTheScanDidNotCount)
{
    const std::string p = volumePath;
    const struct {
        const char *name;
        uint64_t capacity, free;
        QVScanNodeList children;
        uint64_t hidden;   // 0: none shown
        uint64_t rootSize;
        Mounted mounted = Mounted::WholeFileSystem;
        // The scanned root's size when it is not the used space: a saved
        // scan whose marked items have left every size above them.
        std::optional<uint64_t> markedBytes = {};
    } cases[] = {
        {"some space not counted", 500 * GB, 100 * GB, {item(p, "a", 300 * GB), item(p, "b", 50 * GB)}, 50 * GB, 400 * GB},
        {"more counted than used", 500 * GB, 100 * GB, {item(p, "a", 420 * GB)}, 0, 400 * GB},
        {"counted exactly", 500 * GB, 100 * GB, {item(p, "a", 400 * GB)}, 0, 400 * GB},
        {"an earlier hidden space is replaced", 500 * GB, 100 * GB,
         {item(p, "a", 350 * GB), hiddenSpace(p, 30 * GB)}, 50 * GB, 400 * GB, Mounted::WholeFileSystem, 20 * GB},
        {"an earlier hidden space goes when all is counted", 500 * GB, 100 * GB,
         {item(p, "a", 420 * GB), hiddenSpace(p, 30 * GB)}, 0, 400 * GB},
        {"a real item with the synthetic name counts as data", 500 * GB, 100 * GB,
         {item(p, QVHiddenSpaceName, 300 * GB), item(p, "b", 50 * GB)}, 50 * GB, 400 * GB},
        {"a childless group keeps its size", 500 * GB, 100 * GB,
         {item(p, "a", 350 * GB), group(p, {}, 3 * GB)}, 47 * GB, 400 * GB},
        {"capacity unknown", 0, 100 * GB, {item(p, "a", 350 * GB)}, 0, 350 * GB},
        {"capacity unknown, earlier hidden space dropped", 0, 0,
         {item(p, "a", 350 * GB), hiddenSpace(p, 30 * GB)}, 0, 350 * GB},
        {"capacity equal to the free space", 100 * GB, 100 * GB, {item(p, "a", 350 * GB)}, 0, 350 * GB},
        {"capacity below the free space", 50 * GB, 100 * GB, {item(p, "a", 350 * GB)}, 0, 350 * GB},
        // The file system's figures describe far more than such a mount
        // shows: it keeps what the scan walked.
        {"a mount of part of a file system", 500 * GB, 100 * GB, {item(p, "a", 6 * GB)}, 0, 6 * GB,
         Mounted::PartOfFileSystem},
        {"a mount of part of a file system holding more than its used space", 500 * GB, 100 * GB,
         {item(p, "a", 420 * GB)}, 0, 420 * GB, Mounted::PartOfFileSystem},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVScanNodePtr root = volumeRoot(c.children, c.capacity, c.free, volumePath, c.mounted);
        if (c.markedBytes)
            root->setSize(root->size() - *c.markedBytes);
        const QVVolumePresentation presentation(root);
        const QVScanNodePtr &shown = presentation.root();
        EXPECT_EQ(shown->size(), c.rootSize);
        const QVScanNodeList hidden = virtualChildren(shown);
        if (c.hidden == 0) {
            EXPECT_TRUE(hidden.empty());
        } else {
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_EQ(hidden[0]->size(), c.hidden);
            EXPECT_EQ(hidden[0]->name(), QVHiddenSpaceName);
            EXPECT_EQ(shown->children().back(), hidden[0]) << "the synthetic item comes last";
        }
        // Every real child is shown, with its own size.
        for (const QVScanNodePtr &child : c.children) {
            if (child->isVirtualNode())
                continue;
            EXPECT_EQ(childNamed(shown, child->nameView()), child.get()) << child->name();
        }
    }
}

// A scanned volume root counts its own folder blocks, which no child
// holds: the hidden space shown is the one the scan found, not that plus
// the root folder's blocks.
TEST(QVVolumePresentationTest, TheRootFoldersOwnBlocksAreNotHiddenSpace)
{
    const std::string p = volumePath;
    const uint64_t ownBlocks = 4096;
    const uint64_t scannedHidden = 50 * GB - ownBlocks;
    QVScanNodePtr root = volumeRoot({item(p, "a", 300 * GB), item(p, "b", 50 * GB), hiddenSpace(p, scannedHidden)},
                                    500 * GB, 100 * GB);
    ASSERT_EQ(root->size(), 400 * GB);
    const QVVolumePresentation presentation(root);
    EXPECT_EQ(presentation.root()->size(), 400 * GB);
    const QVScanNodeList hidden = virtualChildren(presentation.root());
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0]->size(), scannedHidden);
}

TEST(QVVolumePresentationTest, PresentingAgainUpdatesTheHiddenSpaceInsteadOfAddingOne)
{
    const std::string p = volumePath;
    // A saved scan of 390 GB of 400 GB used, 40 GB of which were then
    // moved to the Trash (they left every size above them).
    QVScanNodePtr root = volumeRoot({item(p, "a", 350 * GB), hiddenSpace(p, 10 * GB)}, 500 * GB, 100 * GB);
    root->setSize(360 * GB);
    const QVVolumePresentation first(root);
    const QVVolumePresentation second(first.root());
    const QVVolumePresentation third(root);
    for (const QVVolumePresentation *presentation : {&first, &second, &third}) {
        const QVScanNodeList hidden = virtualChildren(presentation->root());
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0]->size(), 50 * GB);
        EXPECT_EQ(presentation->root()->size(), 400 * GB);
        EXPECT_EQ(presentation->root()->childCount(), 2u);
    }
    // The scanned root still has its own hidden space, unchanged.
    ASSERT_EQ(virtualChildren(root).size(), 1u);
    EXPECT_EQ(virtualChildren(root)[0]->size(), 10 * GB);
}

TEST(QVVolumePresentationTest, FiguresAreTheStoredOnesAndImportantUseIsNeverBelowFree)
{
    // "/" is a real mount here whose live figures are not these.
    QVScanNodePtr root = volumeRoot({item("", "data", 350 * GB)}, 500 * GB, 100 * GB, "/");
    root->setVolumeAvailableSpace(60 * GB);
    const QVVolumePresentation presentation(root, [](const std::string &) { return false; });
    const QVScanNodePtr &shown = presentation.root();
    EXPECT_EQ(shown->volumeCapacity(), 500 * GB);
    EXPECT_EQ(shown->volumeFreeSpace(), 100 * GB);
    EXPECT_EQ(shown->volumeAvailableSpace(), 100 * GB);
    EXPECT_EQ(shown->size(), 400 * GB);
    EXPECT_EQ(shown->name(), "Backup");
    EXPECT_TRUE(shown->isVolumeRoot());
}

TEST(QVVolumePresentationTest, StartupDiskShowsVisibleFoldersTheScanLeftOut)
{
    // The probe looks into a real folder standing in for "/": "home" and
    // "srv" are folders there, "etc" is a file, the rest are missing.
    qvtest::TempTree disk;
    disk.makeDir("home");
    disk.makeDir("srv");
    disk.makeDir("usr");
    disk.makeFile("etc", 10);
    std::vector<std::string> asked;
    const auto probe = [&](const std::string &path) {
        asked.push_back(path);
        return QVVolumePresentation::directoryExists(disk.path() + path);
    };
    QVScanNodePtr root = volumeRoot({item("", "usr", 300 * GB)}, 500 * GB, 100 * GB, "/");
    const QVVolumePresentation presentation(root, probe);
    const QVScanNodePtr &shown = presentation.root();
    for (const char *name : {"home", "srv"}) {
        const QVScanNode *added = childNamed(shown, name);
        ASSERT_NE(added, nullptr) << name;
        EXPECT_TRUE(added->isDirectory());
        EXPECT_EQ(added->size(), 0u);
        EXPECT_EQ(added->url(), std::string("/") + name);
        EXPECT_EQ(presentation.parentOf(*added), shown.get());
    }
    EXPECT_EQ(childNamed(shown, "etc"), nullptr);
    EXPECT_EQ(childNamed(shown, "usr")->size(), 300 * GB) << "a listed name is not added again";
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/usr"), 0);
    // Another volume's root is never probed.
    asked.clear();
    const QVVolumePresentation other(volumeRoot({item(volumePath, "a", 1)}, 500 * GB, 100 * GB), probe);
    EXPECT_TRUE(asked.empty());
}

TEST(QVVolumePresentationTest, SavingTheScannedTreeAfterPresentingItKeepsEveryFolderOnce)
{
    qvtest::TempTree folder;
    const std::string p = volumePath;
    QVScanNodePtr root = volumeRoot(
        {item(p, "data", 200 * GB), group(p, {item(p, "Users", 100 * GB), item(p, "x.bin", 1 * GB, false)})},
        500 * GB, 100 * GB);
    const QVVolumePresentation presentation(root);
    ASSERT_NE(presentation.root(), root);

    const std::string database = folder.path() + "/scan.sqlite";
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(root, database, &error)) << error.localizedDescription.toStdString();
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_TRUE(store);
    QVScanNodePtr saved = store->rootNode();
    ASSERT_TRUE(saved);
    EXPECT_EQ(namesOf(saved->children()), (std::vector<std::string>{"data", QVSmallerObjectsName}));
    const QVScanNode *savedGroup = childNamed(saved, QVSmallerObjectsName);
    ASSERT_NE(savedGroup, nullptr);
    EXPECT_EQ(savedGroup->size(), 101 * GB);
    EXPECT_EQ(namesOf(savedGroup->children()), (std::vector<std::string>{"Users", "x.bin"}));
    EXPECT_EQ(saved->size(), root->size());

    // The saved scan is presented with its stored figures.
    const QVVolumePresentation reopened(saved);
    EXPECT_EQ(reopened.root()->size(), 400 * GB);
    EXPECT_EQ(namesOf(reopened.root()->children()),
              (std::vector<std::string>{"data", "Users", QVSmallerObjectsName, QVHiddenSpaceName}));
    EXPECT_EQ(virtualChildren(reopened.root())[0]->size(), 99 * GB);
}

// A real folder scanned as the application scans it.
QVScanNodePtr scanned(const std::string &path)
{
    auto root = std::make_shared<QVScanNodePtr>();
    auto done = std::make_shared<bool>(false);
    QVDirectoryScanner scanner;
    scanner.scanURL(path, QVScanSettings(), 0, nullptr,
                    [root, done](QVScanNodePtr result, std::optional<QVError>, bool) {
                        *root = std::move(result);
                        *done = true;
                    });
    EXPECT_TRUE(qvtest::spinUntil([&] { return *done; }, std::chrono::minutes(1)));
    return *root;
}

// A folder of a tmpfs mounted again elsewhere: the tmpfs's figures count
// the files outside the folder too, yet the browser shows the bind mount
// with what it holds and no space made up for the rest.
TEST(QVVolumePresentationTest, BindMountShowsWhatItHolds)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=64m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("disk/elsewhere", 8 << 20, 'e');
    tree.makeFile("disk/shown/inside", 6 << 20, 'i');
    const auto view = qvtest::ScopedMount::mountBind(tree.pathOf("disk/shown"), tree.pathOf("view"), whyNot);
    if (!view)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;

    const QVScanNodePtr root = scanned(view->path());
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->isVolumeRoot());
    const QVVolumePresentation presentation(root);
    const QVScanNodePtr &shown = presentation.root();
    EXPECT_TRUE(virtualChildren(shown).empty());
    EXPECT_EQ(shown->size(), root->size());
    EXPECT_EQ(shown->size(), qvtest::allocatedBytes(tree.pathOf("disk/shown/inside")));

    // The whole tmpfs at its own mount point stands for all its used space.
    const QVScanNodePtr whole = scanned(disk->path());
    ASSERT_TRUE(whole);
    const QVVolumePresentation wholePresentation(whole);
    EXPECT_EQ(wholePresentation.root()->size(), whole->volumeCapacity() - whole->volumeFreeSpace());
    EXPECT_GT(wholePresentation.root()->size(), shown->size());
}

} // namespace
