// The size a scan database will have, estimated from its tree before it is
// written: a save checks it against the free space, so it must never be
// below the real file (or a save could fill the disk) and should not be far
// above it (or saves that fit would be refused).

#include "engine/store/QVScanStore.h"

#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

uint64_t fileSize(const std::string &path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 ? uint64_t(facts.st_size) : 0;
}

// `folders` folders below `base`, each with `files` files whose names are 5
// to 5 + `nameSpread` bytes long, with the extensions and dates of a home
// folder.
QVScanNodePtr wideTree(const std::string &base, int folders, int files, int nameSpread, unsigned seed)
{
    std::mt19937 random(seed);
    const char *extensions[] = {".txt", ".jpg", ".log", "", ".o", ".png", ".tar.gz"};
    QVScanNodePtr root = QVScanNode::create(base, true);
    root->setScanDate(1700000000.0);
    for (int f = 0; f < folders; ++f) {
        QVScanNodePtr folder = QVScanNode::create(QVAppendPathComponent(base, "folder" + std::to_string(f)), true);
        for (int i = 0; i < files; ++i) {
            const std::string name = std::string(5 + random() % unsigned(nameSpread), 'n') + std::to_string(i)
                + extensions[random() % 7];
            QVScanNodePtr file = QVScanNode::create(QVAppendPathComponent(folder->url(), name), false);
            file->setSize(random() % 1000000);
            file->setModificationDate(1600000000.0 + random() % 100000);
            folder->addChild(std::move(file));
        }
        root->addChild(std::move(folder));
    }
    return root;
}

// Folders `depth` deep, one in the other, each named with `nameLength` bytes:
// the sum of the paths grows with the square of the depth.
QVScanNodePtr folderChain(const std::string &base, int depth, int nameLength)
{
    QVScanNodePtr root = QVScanNode::create(base, true);
    root->setScanDate(1700000000.0);
    QVScanNode *folder = root.get();
    for (int level = 0; level < depth; ++level) {
        const std::string name(size_t(nameLength), char('a' + level % 26));
        QVScanNodePtr next = QVScanNode::create(QVAppendPathComponent(folder->url(), name), true);
        QVScanNode *inner = next.get();
        folder->addChild(std::move(next));
        folder = inner;
    }
    return root;
}

// `count` short folders below `base`, each holding one file, each with the
// device, inode and birth the walk keeps of a folder.
QVScanNodePtr foldersTheWalkMet(const std::string &base, int count)
{
    QVScanNodePtr root = QVScanNode::create(base, true);
    root->setScanDate(1700000000.0);
    root->setIdentity({(uint64_t(259) << 32) | 3, 2, 1'690'000'000'123'456'789});
    for (int f = 0; f < count; ++f) {
        QVScanNodePtr folder = QVScanNode::create(QVAppendPathComponent(base, "d" + std::to_string(f)), true);
        folder->setIdentity({(uint64_t(259) << 32) | 3, (uint64_t(1) << 40) + uint64_t(f), 1'700'000'000'123'456'789});
        QVScanNodePtr file = QVScanNode::create(QVAppendPathComponent(folder->url(), "f"), false);
        file->setSize(4096);
        folder->addChild(std::move(file));
        root->addChild(std::move(folder));
    }
    return root;
}

} // namespace

// Paths of every length SQLite stores differently: short ones several to a
// page, ones around what an index page keeps of a key (about 1,000 bytes)
// and what a table page keeps of a row (about 4,000 bytes), and longer ones
// that spill to overflow pages; and a deep chain, whose paths reach 30 KB.
TEST(QVScanStoreSizeEstimate, IsNeverBelowTheFileAndAtMostAQuarterAbove)
{
    qvtest::TempTree files;
    const struct {
        const char *name;
        QVScanNodePtr root;
    } cases[] = {
        {"short paths", wideTree("/home/user/data", 200, 100, 20, 1)},
        {"paths of about 400 bytes", wideTree("/home/user/" + std::string(300, 'p'), 100, 100, 200, 2)},
        {"paths around an index page's share", wideTree("/h/" + std::string(900, 'p'), 40, 50, 200, 3)},
        {"paths around a table page's share", wideTree("/h/" + std::string(3990, 'p'), 40, 30, 150, 4)},
        {"paths on overflow pages", wideTree("/h/" + std::string(5500, 'p'), 40, 30, 150, 5)},
        {"a deep chain", folderChain("/home/chain", 1000, 30)},
        {"a root alone", folderChain("/home/empty", 0, 1)},
        {"many folders the walk met", foldersTheWalkMet("/home/walked", 20000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.pathOf(std::string(c.name) + ".sqlite");
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(c.root, path, &error)) << error.localizedDescription.toStdString();
        const uint64_t written = fileSize(path);
        const uint64_t estimate = QVScanStore::estimatedFileSize(c.root);
        EXPECT_GE(estimate, written);
        EXPECT_LE(double(estimate), 1.25 * double(written) + 64 * 1024) << "estimate " << estimate << ", file " << written;
    }
}

namespace {

// `folders` folders of three files below "/r", every folder and file name
// of one length, so that every folder's rows cost the same.
QVScanNodePtr evenTree(int folders)
{
    QVScanNodePtr root = QVScanNode::createNamed("/r", true);
    for (int f = 0; f < folders; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "d%05d", f);
        QVScanNodePtr folder = QVScanNode::createNamed(name, true);
        for (const char *file : {"a.txt", "b.txt", "c.txt"}) {
            QVScanNodePtr node = QVScanNode::createNamed(file, false);
            node->setSize(4096);
            folder->addChild(std::move(node));
        }
        root->addChild(std::move(folder));
    }
    root->setURL("/r");
    return root;
}

} // namespace

// The estimate shares a tree's rows out between threads as subtrees: every
// row must count once, whether its folder lies above or below where the
// tree is cut, and however many threads there are. Trees of 2,000, 4,000
// and 6,000 equal folders grow by equal steps.
TEST(QVScanStoreSizeEstimate, EveryRowCountsOnceHoweverTheTreeIsSharedOut)
{
    const double small = double(QVScanStore::estimatedFileSize(evenTree(2000)));
    const double middle = double(QVScanStore::estimatedFileSize(evenTree(4000)));
    const double large = double(QVScanStore::estimatedFileSize(evenTree(6000)));
    EXPECT_GT(middle - small, 2000 * 4 * 100.0);
    EXPECT_NEAR(large - middle, middle - small, 2.0);
    EXPECT_EQ(QVScanStore::estimatedFileSize(evenTree(4000)), uint64_t(middle)) << "the same tree, the same figure";
}
