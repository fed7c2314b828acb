#include "QVScanStoreTestSupport.h"

#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace qvtest {

namespace {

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
    result.allocated = uint64_t(st.st_blocks) * 512;
    result.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    return result;
}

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
    return std::make_tuple(node->isVirtualNode(), node->isAggregate(), ~node->size(), asciiFolded(node->name()));
}

auto fullKey(const QVScanNodePtr &node)
{
    return std::tuple_cat(databaseOrderKey(node), std::make_tuple(node->name(), node->url()));
}

QVScanNodeList inFullOrder(QVScanNodeList nodes)
{
    std::sort(nodes.begin(), nodes.end(),
              [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return fullKey(a) < fullKey(b); });
    return nodes;
}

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
        if (!st.ok)
            continue;
        QVScanNodePtr child = QVScanNode::create(path, st.directory);
        child->setModificationDate(st.modified);
        frame.node->addChild(child);
        if (st.directory) {
            stack.push_back({child, namesIn(path), 0, st.allocated});
        } else {
            child->setSize(st.allocated);
            frame.total += st.allocated;
        }
    }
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
        if (!r->isDirectory()) {
            EXPECT_TRUE(r->childrenLoaded()) << "a file gets no loader: " << r->url();
        }
        const QVScanNodeList readChildren = r->children();
        for (size_t i = 0; i < readChildren.size(); ++i) {
            EXPECT_EQ(readChildren[i]->parent(), r.get());
            if (i > 0) {
                EXPECT_FALSE(databaseOrderKey(readChildren[i]) < databaseOrderKey(readChildren[i - 1]))
                    << "out of the database's sibling order: " << readChildren[i]->url();
            }
        }
        const QVScanNodeList ws = inFullOrder(w->children());
        const QVScanNodeList rs = inFullOrder(readChildren);
        EXPECT_EQ(rs.size(), ws.size()) << w->url();
        for (size_t i = 0; i < std::min(ws.size(), rs.size()); ++i)
            stack.push_back({ws[i], rs[i]});
    }
    return compared;
}

RawDatabase::RawDatabase(const std::string &path, bool create)
{
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &database_, flags, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(database_);
    sqlite3_busy_timeout(database_, 3000);
}

RawDatabase::~RawDatabase()
{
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
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        values.emplace_back(bytes ? std::string(bytes, size_t(sqlite3_column_bytes(statement, 0))) : "<null>");
    }
    sqlite3_finalize(statement);
    return values;
}

std::string fileContents(const std::string &path)
{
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

} // namespace qvtest
