/*
 * Test helpers for the directory scanner tests. They compute a reference count of bytes and items
 * straight from the file system, find nodes by path in a scanned tree, and check that every
 * folder's size adds up. They also create btrfs subvolumes and snapshots and files for tests to
 * scan. `oracleOf` shares its running totals with its `nftw` callback through two file-scope
 * pointers, so only one walk can be in progress at a time.
 */
#include "QVDirectoryScannerTestSupport.h"

#include "platform/QVFileFacts.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/btrfs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scannertest {

namespace {

// Set by `oracleOf` just before each walk and read by `addToOracle`; they point at locals of
// `oracleOf` and so are only valid during its `nftw` call.
Oracle *currentOracle = nullptr;
std::set<std::pair<dev_t, ino_t>> *seenInodes = nullptr;

// Level 0 is the root, which is not counted as an item, and symbolic links (reported as `FTW_SL`
// under `FTW_PHYS`) are not items either. Blocks count only the first time a (device, inode) pair
// is seen, so a file with two hard links adds its blocks once. `st_blocks` is in 512-byte units.
// Returning 0 keeps the walk going.
int addToOracle(const char *, const struct stat *info, int type, struct FTW *where)
{
    if (where->level != 0 && type != FTW_SL)
        ++currentOracle->items;
    if (seenInodes->emplace(info->st_dev, info->st_ino).second)
        currentOracle->allocated += uint64_t(info->st_blocks) * 512;
    return 0;
}

} // namespace

Oracle oracleOf(const std::string &root)
{
    Oracle oracle;
    std::set<std::pair<dev_t, ino_t>> seen;
    currentOracle = &oracle;
    seenInodes = &seen;
    ::nftw(root.c_str(), addToOracle, 32, FTW_PHYS | FTW_MOUNT);
    return oracle;
}

const QVScanNode *child(const QVScanNode *node, std::string_view name)
{
    if (!node)
        return nullptr;
    for (const QVScanNodePtr &candidate : node->children()) {
        if (candidate->nameView() == name)
            return candidate.get();
        // A candidate is checked by name before its group is searched. Groups nested in groups are
        // searched recursively.
        const QVScanNode *grouped = candidate->isAggregate() ? child(candidate.get(), name) : nullptr;
        if (grouped)
            return grouped;
    }
    return nullptr;
}

const QVScanNode *find(const QVScanNodePtr &root, const std::string &relative)
{
    const QVScanNode *node = root.get();
    size_t start = 0;
    // Splits `relative` at each '/'. For "a/b", the loop looks up "a" (start 0, slash 1), then "b"
    // (start 2, slash 3), then stops at start 4. An empty path or a trailing slash looks up a
    // child with an empty name.
    while (node && start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        node = child(node, std::string_view(relative).substr(start, slash - start));
        start = slash + 1;
    }
    return node;
}

uint64_t blocksWithoutNode(const std::string &folder)
{
    uint64_t bytes = qvtest::allocatedBytes(folder);
    if (DIR *listing = ::opendir(folder.c_str())) {
        // Only entries whose `d_type` reports a link are added.
        while (const dirent *entry = ::readdir(listing))
            if (entry->d_type == DT_LNK)
                bytes += qvtest::allocatedBytes(folder + "/" + entry->d_name);
        ::closedir(listing);
    }
    return bytes;
}

void expectConsistentSizes(const QVScanNodePtr &root)
{
    std::vector<const QVScanNode *> stack{root.get()};
    while (!stack.empty()) {
        const QVScanNode *node = stack.back();
        stack.pop_back();
        if (!node->isDirectory())
            continue;
        // A group is not a real folder, so its sum starts with no blocks of its own.
        uint64_t sum = node->isAggregate() ? 0 : blocksWithoutNode(node->url());
        for (const QVScanNodePtr &each : node->children()) {
            sum += each->size();
            stack.push_back(each.get());
            // Every child must point back at the folder that holds it.
            EXPECT_EQ(each->parent(), node);
        }
        // An empty group has nothing to compare its size with and is skipped.
        if (!node->isAggregate() || !node->children().empty()) {
            EXPECT_EQ(node->size(), sum) << node->url();
        }
    }
}

double modificationDateOf(const std::string &path)
{
    QVFileFacts facts;
    QVReadFileFacts(AT_FDCWD, path.c_str(), facts);
    return facts.modificationDate;
}

bool makeSubvolume(const std::string &parent, const char *name)
{
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    btrfs_ioctl_vol_args args {};
    // `args` is zeroed first, so the name stays terminated even when it is cut to
    // `BTRFS_PATH_NAME_MAX` characters.
    std::strncpy(args.name, name, BTRFS_PATH_NAME_MAX);
    const bool made = fd >= 0 && ::ioctl(fd, BTRFS_IOC_SUBVOL_CREATE, &args) == 0;
    ::close(fd);
    return made;
}

bool snapshotSubvolume(const std::string &source, const std::string &parent, const char *name)
{
    const int from = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int into = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    btrfs_ioctl_vol_args args {};
    // The source subvolume travels as a descriptor in `args`, while the ioctl is issued on the
    // destination folder.
    args.fd = from;
    std::strncpy(args.name, name, BTRFS_PATH_NAME_MAX);
    const bool made = from >= 0 && into >= 0 && ::ioctl(into, BTRFS_IOC_SNAP_CREATE, &args) == 0;
    ::close(from);
    ::close(into);
    return made;
}

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void writeNewFile(const std::string &path, size_t bytes)
{
    // In a void function, a failed `ASSERT` returns at once, so an existing file is never
    // overwritten.
    ASSERT_FALSE(qvtest::itemExists(path)) << path;
    qvtest::writeBytesAt(path, 0, bytes, 'w');
}

} // namespace scannertest
