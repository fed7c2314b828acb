/*
 * Helpers shared by the scan database tests. treeOfFolder walks a real folder with lstat on an
 * explicit stack and builds a node tree whose folder sizes are the sums of allocated blocks below
 * them. expectSameTree pairs a written tree with one read back, both sorted by one total key, and
 * walks them without recursion. RawDatabase wraps one SQLite connection and reports SQL errors as
 * non-fatal test failures instead of throwing. The rest builds fixtures: duplicate-file pairs,
 * jdupes' answer for comparison, wide synthetic trees, large saved scans and a count of open
 * descriptors.
 */
#include "QVScanStoreTestSupport.h"

#include "platform/QVChildProgram.h"

#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace qvtest {

namespace {

// What lstat gives about one path; when lstat fails, ok stays false and the other fields stay
// zero.
struct Stat {
    bool ok = false;
    bool directory = false;
    uint64_t allocated = 0;
    double modified = 0;
};

Stat statOf(const std::string &path)
{
    struct stat st {};
    Stat result;
    if (::lstat(path.c_str(), &st) != 0)
        return result;
    result.ok = true;
    result.directory = S_ISDIR(st.st_mode);
    // st_blocks counts 512-byte units on Linux, so a 10-byte file on a 4096-byte block file system
    // gives 8 * 512 = 4096 allocated bytes.
    result.allocated = uint64_t(st.st_blocks) * 512;
    // Seconds and nanoseconds joined into one double; the walk compares these dates with the ones
    // the writer stores.
    result.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return result;
}

// An unreadable folder yields no names; the byte-wise sort makes the walk's order independent of
// readdir's order.
std::vector<std::string> namesIn(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(path.c_str())) {
        while (dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The database's sibling order: real before virtual, plain before
// aggregate, larger first, then names with ASCII letters folded.
std::string asciiFolded(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

auto databaseOrderKey(const QVScanNodePtr &node)
{
    // Tuples compare ascending, so false (real, plain) comes before true, and ~size puts larger
    // sizes first: ~20 is below ~10, so a node of 20 comes before a node of 10.
    return std::make_tuple(node->isVirtualNode(), node->isAggregate(), ~node->size(), asciiFolded(node->name()));
}

auto fullKey(const QVScanNodePtr &node)
{
    // The raw name and the URL break ties the folded name leaves, such as "A" and "a", so that a
    // written and a read list sort into the same sequence.
    return std::tuple_cat(databaseOrderKey(node), std::make_tuple(node->name(), node->url()));
}

// Takes the list by value and sorts the copy, leaving the node's own children untouched.
QVScanNodeList inFullOrder(QVScanNodeList nodes)
{
    std::sort(nodes.begin(), nodes.end(),
              [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return fullKey(a) < fullKey(b); });
    return nodes;
}

// w is the written node and r the read one; a read node must also carry a database id above 0 and
// a link to its store.
void expectSameNode(const QVScanNode &w, const QVScanNode &r)
{
    SCOPED_TRACE(w.url());
    EXPECT_EQ(r.name(), w.name());
    EXPECT_EQ(r.url(), w.url());
    EXPECT_EQ(r.size(), w.size());
    EXPECT_EQ(r.isDirectory(), w.isDirectory());
    EXPECT_EQ(r.isPackage(), w.isPackage());
    EXPECT_EQ(r.isAggregate(), w.isAggregate());
    EXPECT_EQ(r.isVolumeRoot(), w.isVolumeRoot());
    EXPECT_EQ(r.isVirtualNode(), w.isVirtualNode());
    EXPECT_EQ(r.isAPFSClone(), w.isAPFSClone());
    EXPECT_EQ(r.cloneAllocationElsewhere(), w.cloneAllocationElsewhere());
    EXPECT_EQ(r.cloneSharedSize(), w.cloneSharedSize());
    EXPECT_EQ(r.modificationDate(), w.modificationDate());
    EXPECT_GT(r.databaseNodeID(), 0);
    EXPECT_NE(r.scanStore(), nullptr);
}

} // namespace

QVScanNodePtr treeOfFolder(const std::string &rootPath)
{
    const Stat rootStat = statOf(rootPath);
    QVScanNodePtr root = QVScanNode::create(rootPath, true);
    root->setModificationDate(rootStat.modified);
    // next indexes the sorted names; total starts at the folder's own allocated bytes and collects
    // its children's.
    struct Frame {
        QVScanNodePtr node;
        std::vector<std::string> names;
        size_t next;
        uint64_t total;
    };
    std::vector<Frame> stack;
    stack.push_back({root, namesIn(rootPath), 0, rootStat.allocated});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // A finished folder takes its total and adds it to its parent's: a folder of 4096 bytes
        // holding files of 4096 and 8192 reports 16384.
        if (frame.next == frame.names.size()) {
            frame.node->setSize(frame.total);
            const uint64_t total = frame.total;
            stack.pop_back();
            if (!stack.empty())
                stack.back().total += total;
            continue;
        }
        const std::string path = QVAppendPathComponent(frame.node->url(), frame.names[frame.next++]);
        const Stat st = statOf(path);
        // A name that vanished between readdir and lstat is skipped.
        if (!st.ok)
            continue;
        QVScanNodePtr child = QVScanNode::create(path, st.directory);
        child->setModificationDate(st.modified);
        // The child is attached before its own names are read, so the frame pushed below fills a
        // node already in the tree.
        frame.node->addChild(child);
        // lstat does not follow symbolic links, so a link to a folder is a file here, sized by the
        // link's own blocks.
        if (st.directory) {
            stack.push_back({child, namesIn(path), 0, st.allocated});
        } else {
            child->setSize(st.allocated);
            frame.total += st.allocated;
        }
    }
    // Sorting waits until every size is known, because sibling order depends on size.
    root->sortRecursively();
    return root;
}

std::vector<QVScanNodePtr> preOrder(const QVScanNodePtr &root)
{
    std::vector<QVScanNodePtr> order;
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        QVScanNodePtr node = stack.back();
        stack.pop_back();
        order.push_back(node);
        const QVScanNodeList children = node->children();
        // Children are pushed in reverse, so the first child is popped next and the order follows
        // children().
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return order;
}

size_t expectSameTree(const QVScanNodePtr &written, const QVScanNodePtr &read)
{
    size_t compared = 0;
    std::vector<std::pair<QVScanNodePtr, QVScanNodePtr>> stack{{written, read}};
    while (!stack.empty()) {
        auto [w, r] = stack.back();
        stack.pop_back();
        expectSameNode(*w, *r);
        ++compared;
        // A file read back must report its children as loaded, since no loader is ever attached to
        // it.
        if (!r->isDirectory()) {
            EXPECT_TRUE(r->childrenLoaded()) << "a file gets no loader: " << r->url();
        }
        // Calling children() on the read node runs its lazy loader, so this walk also reads the
        // database.
        const QVScanNodeList readChildren = r->children();
        for (size_t i = 0; i < readChildren.size(); ++i) {
            EXPECT_EQ(readChildren[i]->parent(), r.get());
            if (i > 0) {
                // Siblings as read must never step backwards in the comparison the walk sorts by;
                // equal neighbours are allowed.
                EXPECT_FALSE(QVScanNodeCompare(*readChildren[i], *readChildren[i - 1]) < 0)
                    << "out of a walk's sibling order: " << readChildren[i]->url();
            }
        }
        const QVScanNodeList ws = inFullOrder(w->children());
        const QVScanNodeList rs = inFullOrder(readChildren);
        // A count mismatch is reported, and only the common prefix of the two sorted lists is
        // compared further.
        EXPECT_EQ(rs.size(), ws.size()) << w->url();
        for (size_t i = 0; i < std::min(ws.size(), rs.size()); ++i)
            stack.push_back({ws[i], rs[i]});
    }
    return compared;
}

RawDatabase::RawDatabase(const std::string &path, bool create)
{
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // A failed open is reported but the object still exists; the destructor closes whatever handle
    // sqlite3_open_v2 returned.
    if (sqlite3_open_v2(path.c_str(), &database_, flags, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(database_);
    // Waits up to three seconds when the store under test holds a lock, instead of failing at once
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(database_, 3000);
}

RawDatabase::~RawDatabase()
{
    // sqlite3_close_v2 accepts a null handle and defers the close while statements are still open.
    sqlite3_close_v2(database_);
}

void RawDatabase::exec(const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (message ? message : "?");
    sqlite3_free(message);
}

int64_t RawDatabase::integer(const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    // Stays -1 when preparing fails or the query yields no row; only the first row is read.
    int64_t value = -1;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
    else if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

std::string RawDatabase::text(const std::string &sql)
{
    const std::vector<std::string> values = column(sql);
    return values.empty() ? std::string("<none>") : values.front();
}

bool RawDatabase::isNull(const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    bool null = false;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
    else if (sqlite3_step(statement) == SQLITE_ROW)
        null = sqlite3_column_type(statement, 0) == SQLITE_NULL;
    else
        ADD_FAILURE() << "no row: " << sql;
    sqlite3_finalize(statement);
    return null;
}

std::vector<std::string> RawDatabase::column(const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    std::vector<std::string> values;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // sqlite3_column_text converts any value to text and returns null only for NULL.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        // The length comes from sqlite3_column_bytes, so bytes that are not UTF-8 or that hold
        // zeros are kept whole.
        values.emplace_back(bytes ? std::string(bytes, size_t(sqlite3_column_bytes(statement, 0))) : "<null>");
    }
    sqlite3_finalize(statement);
    return values;
}

std::string fileContents(const std::string &path)
{
    // An unreadable file leaves the stream failed, and nothing is copied, so the result is "".
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> folderEntries(const std::string &path)
{
    return namesIn(path);
}

// The folder as the application scans it: the real scanner with the
// default settings.
QVScanNodePtr scannedTree(const std::string &path)
{
    QVDirectoryScanner scanner;
    QVScanNodePtr result;
    bool done = false;
    scanner.scanURL(path, QVScanSettings(), 0, {}, [&](QVScanNodePtr root, std::optional<QVError>, bool) {
        result = std::move(root);
        done = true;
    });
    // result stays null when the callback never runs before spinUntil gives up.
    if (!spinUntil([&] { return done; }))
        ADD_FAILURE() << "the scan of " << path << " did not finish";
    return result;
}

QVScanNodePtr sizedNode(const std::string &path, bool directory, uint64_t size)
{
    QVScanNodePtr node = QVScanNode::create(path, directory);
    node->setSize(size);
    return node;
}

FileGroups makeDuplicatePairs(const std::string &folder)
{
    for (const char *sub : {"equal", "ahead", "sparse", "middle"})
        ::mkdir((folder + "/" + sub).c_str(), 0755);
    const std::string equal = randomBytes(300000, 41);
    writeContentAt(folder + "/equal/a", 0, equal);
    writeContentAt(folder + "/equal/b", 0, equal);

    const std::string ahead = randomBytes(300000, 42);
    writeContentAt(folder + "/ahead/a", 0, ahead);
    writeContentAt(folder + "/ahead/b", 0, ahead);
    // FALLOC_FL_KEEP_SIZE allocates 1 MiB without changing the length, so "ahead/b" reads like
    // "ahead/a" but holds more blocks.
    const int fd = ::open((folder + "/ahead/b").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) != 0)
        ADD_FAILURE() << "cannot allocate blocks past the end of " << folder << "/ahead/b";
    if (fd >= 0)
        ::close(fd);

    const std::string tail = randomBytes(5000, 43);
    // "dense" writes 400,000 zero bytes before the tail; "holes" writes only the tail at offset
    // 400,000, so both read alike while "holes" holds fewer blocks.
    writeContentAt(folder + "/sparse/dense", 0, std::string(400000, '\0') + tail);
    writeContentAt(folder + "/sparse/holes", 400000, tail);

    std::string middle = randomBytes(300000, 44);
    writeContentAt(folder + "/middle/a", 0, middle);
    // Flipping the lowest bit of index 100,000 keeps the size and block count but changes the
    // content.
    middle[100000] = char(middle[100000] ^ 1);
    writeContentAt(folder + "/middle/b", 0, middle);

    EXPECT_NE(allocatedBytes(folder + "/ahead/a"), allocatedBytes(folder + "/ahead/b"));
    EXPECT_LT(allocatedBytes(folder + "/sparse/holes"), allocatedBytes(folder + "/sparse/dense"));
    EXPECT_EQ(allocatedBytes(folder + "/middle/a"), allocatedBytes(folder + "/middle/b"));
    // The middle pair is left out because its files differ.
    return {{"equal/a", "equal/b"}, {"ahead/a", "ahead/b"}, {"sparse/dense", "sparse/holes"}};
}

std::optional<FileGroups> jdupesGroups(const std::string &folder)
{
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty())
        return std::nullopt;
    const std::optional<QVProgramRun> run = QVRunProgram(jdupes.toStdString(), {"-r", "-q", folder}, 60000);
    if (!run) {
        ADD_FAILURE() << "jdupes did not finish";
        // An empty set, not nullopt, so the caller compares and fails instead of skipping as if
        // jdupes were absent.
        return FileGroups();
    }
    // fdupes' form: the paths of a group on lines of their own, a blank
    // line after each group.
    FileGroups groups;
    std::set<std::string> group;
    const std::string prefix = folder + "/";
    for (const QByteArray &line : QByteArray::fromStdString(run->output).split('\n')) {
        if (line.isEmpty()) {
            if (!group.empty())
                groups.insert(group);
            group.clear();
            continue;
        }
        std::string path = line.toStdString();
        // Paths below the folder lose the prefix so they match makeDuplicatePairs' relative names;
        // any other path is kept whole.
        group.insert(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
    }
    // Keeps a last group when the output ends without a blank line.
    if (!group.empty())
        groups.insert(group);
    return groups;
}

QVScanNodePtr wideScanTree(int folders, int files)
{
    // Each file has size 1, so a folder's size is files and the root's is folders * files: 40 * 50
    // = 2000 by default.
    QVScanNodePtr root = sizedNode("/w", true, uint64_t(folders) * uint64_t(files));
    for (int f = 0; f < folders; ++f) {
        const std::string folderPath = "/w/d" + std::to_string(f);
        QVScanNodePtr folder = sizedNode(folderPath, true, uint64_t(files));
        for (int i = 0; i < files; ++i)
            folder->addChild(
                sizedNode(folderPath + "/file-with-a-name-of-some-length-" + std::to_string(i), false, 1));
        root->addChild(folder);
    }
    return root;
}

void writeLargeScan(const std::string &path, const QVScanNodePtr &root)
{
    // With no root given, 80 folders of 600 files make 48,000 rows.
    ASSERT_TRUE(QVScanStore::writeRootNode(root ? root : wideScanTree(80, 600), path, nullptr));
    struct stat facts {};
    ASSERT_EQ(::stat(path.c_str(), &facts), 0);
    // The file must reach backgroundLoopCheckBytes, or the tests relying on that threshold would
    // test nothing.
    ASSERT_GE(uint64_t(facts.st_size), QVScanStore::backgroundLoopCheckBytes);
}

int descriptorsOn(const std::string &path)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Each entry of /proc/self/fd is a link to the opened path; a read error yields an empty
        // path, which never matches.
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            ++count;
    }
    return count;
}

} // namespace qvtest
