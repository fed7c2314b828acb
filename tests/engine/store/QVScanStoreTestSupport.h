#pragma once
// Fixtures for the scan database tests: trees built from real folders, a
// raw SQLite connection for looking into files, and a tree comparison that
// follows a walk's sibling order.

#include "engine/QVScanNode.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qvtest {

// A scan tree of the folder at `root`, built the way a walk builds one:
// allocated sizes summed upwards, modification dates from lstat, symbolic
// links not followed; sorted and grouped as the walk sorts its result.
QVScanNodePtr treeOfFolder(const std::string &root);

// The folder as the application scans it: the real scanner with the
// default settings.
// Fails the test (and returns null) when the scan does not finish.
QVScanNodePtr scannedTree(const std::string &path);

// A node for `path` with the given folder flag and size.
QVScanNodePtr sizedNode(const std::string &path, bool directory, uint64_t size);

// Every node of the tree in pre-order, children as children() returns them.
std::vector<QVScanNodePtr> preOrder(const QVScanNodePtr &root);

// Checks that `read` (a tree read back from a scan database, loaded lazily
// as it is walked) holds the same nodes as `written`: names, paths, sizes,
// flags, dates, and children in a walk's sibling order. Returns the
// number of nodes compared.
size_t expectSameTree(const QVScanNodePtr &written, const QVScanNodePtr &read);

// A plain connection to look into or build a scan database file.
class RawDatabase {
public:
    explicit RawDatabase(const std::string &path, bool create = false);
    ~RawDatabase();
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;

    sqlite3 *get() const { return database_; }
    // Runs SQL and fails the test on error.
    void exec(const std::string &sql);
    // Column 0 of the first row; -1 (or "<none>") without a row.
    int64_t integer(const std::string &sql);
    std::string text(const std::string &sql);
    bool isNull(const std::string &sql);
    // Column 0 of every row, as text.
    std::vector<std::string> column(const std::string &sql);

private:
    sqlite3 *database_ = nullptr;
};

// The file's bytes ("" when it cannot be read).
std::string fileContents(const std::string &path);
// Names in a folder, sorted.
std::vector<std::string> folderEntries(const std::string &path);

// Groups of files, each a set of paths relative to a folder.
using FileGroups = std::set<std::set<std::string>>;

// Fills `folder` with pairs that tell copies from files that only look
// alike: "equal/a" and "equal/b" (one content in equal blocks), "ahead/a"
// and "ahead/b" (one content, b with blocks allocated past its end),
// "sparse/dense" and "sparse/holes" (one content, zeros written in one and
// a hole in the other), "middle/a" and "middle/b" (equal sizes and blocks,
// byte 100,001 differs). Returns the groups of identical files. Fails the
// test when the file system does not give the copies different blocks.
FileGroups makeDuplicatePairs(const std::string &folder);

// The groups of identical files jdupes finds below `folder`, or none when
// jdupes is not installed.
std::optional<FileGroups> jdupesGroups(const std::string &folder);

// A root "/w" of `folders` folders "/w/dN" of `files` files of size 1
// each, ids in pre-order.
QVScanNodePtr wideScanTree(int folders = 40, int files = 50);
// Saves `root` (by default a wide tree of 48,000 files) at `path`, and
// fails the test unless the file is large enough for a store to check its
// links on the pool as it opens, and to read it on several connections.
void writeLargeScan(const std::string &path, const QVScanNodePtr &root = nullptr);
// Descriptors of this process open on the file at `path`.
int descriptorsOn(const std::string &path);

} // namespace qvtest
