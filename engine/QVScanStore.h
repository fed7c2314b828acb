#pragma once
// One open scan database: the SQLite file a completed scan is saved in.
//
// A scan is written once, as a whole, by the class operation
// writeRootNode(). Opening a file (storeWithURL) brings files of older
// schema versions up to the current one; the store then hands out
// QVScanNode trees read on demand: every directory node read from the store
// loads its children from it the first time they are asked for, and every
// node holds the store, so the connection lives as long as any node read
// from it.
//
// Threads: any thread may use a store. Every statement runs, from prepare
// to finalize, while holding the store's recursive lock. A node's lazy
// loader runs under the node's lock and then takes the store's lock, so the
// order is always node lock before store lock; the store never takes the
// lock of a node another thread could hold while it holds its own.
//
// Reads never return null collections: an empty list stands for nothing
// found and for a failed read alike; the failure is in lastReadError().
//
// The operations are spread over several files by topic: QVScanStore.cpp
// (opening, migration, metadata), QVScanStoreWriter.cpp (writing a tree),
// QVScanStoreReads.cpp (rows to nodes, root, children, lookups by path),
// QVScanStoreLegacyArchive.cpp (converting legacy scan archives).

#include "engine/QVScanMetadata.h"
#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QVSQLiteStatement;
struct sqlite3;
struct sqlite3_stmt;

// The schema version the writer produces and the store reads.
inline constexpr int QVScanStoreSchemaVersion = 3;

// The columns every node-returning query selects, in this order;
// nodeFromStatement() reads a row of them.
inline constexpr const char *QVScanStoreNodeColumns =
    "id,parent_id,name,path,size,is_directory,is_package,is_aggregate,is_volume_root,"
    "is_virtual,is_apfs_clone,clone_allocation_elsewhere,clone_shared_size,modification_date";

class QVScanStore : public std::enable_shared_from_this<QVScanStore> {
public:
    // --- Class operations -------------------------------------------------

    // Saves the tree below `root` as a new scan database at `url` (a byte
    // path). The file is built under a hidden temporary name in the same
    // folder, flushed to disk, and then put in place in one step, so the
    // target holds either its earlier content or the complete new file.
    // Returns false with `error` untouched for a null root or a path that
    // is not absolute; any other failure returns false with `error` filled,
    // leaves the target unchanged and removes the temporary file.
    static bool writeRootNode(const QVScanNodePtr &root, const std::string &url, QVError *error);

    // Opens the scan database at `url` read-write, migrating files of
    // schema versions 1 and 2 to the current one first. Null when the file
    // holds no usable scan; `error` may then stay untouched (a file that is
    // not a scan database of a known version). A newer version is refused
    // with code 17.
    static std::shared_ptr<QVScanStore> storeWithURL(const std::string &url, QVError *error);

    // The `scan_metadata` row of the file, read on a read-only connection
    // of its own without migrating or checking the version. Waits up to 3 s
    // for a lock another connection holds.
    static std::optional<QVScanMetadata> metadataAtURL(const std::string &url, QVError *error);

    // Converts the legacy scan archive at `archiveURL` (with the values of
    // its ".metadata.plist" companion, when there is a readable one) into a
    // scan database at `url`. False with `error` filled when the archive
    // cannot be read or decoded (nothing is written); otherwise the
    // result of writeRootNode(). Leaves the archive in place.
    static bool migrateArchiveAtURL(const std::string &archiveURL, const std::string &url, QVError *error);

    ~QVScanStore();
    QVScanStore(const QVScanStore &) = delete;
    QVScanStore &operator=(const QVScanStore &) = delete;

    // --- Fields -----------------------------------------------------------

    // The database file the store was opened from.
    const std::string &url() const { return url_; }
    // The error of the last read that reports here, or none after one that
    // succeeded. A copy, taken under the store's lock.
    std::optional<QVError> lastReadError() const;
    // The store's connection (null once closed). Use it only while holding lock().
    sqlite3 *database() const { return database_.load(); }
    // Held around every statement of the store.
    std::recursive_mutex &lock() const { return lock_; }
    // The `items` row id of the scan's root.
    int64_t rootNodeID() const { return rootNodeID_.load(); }

    // --- Reads ------------------------------------------------------------

    // A new node made from the current row of `statement`, whose first
    // columns are QVScanStoreNodeColumns. The node holds this store; a
    // directory gets a loader that reads its children from this store on
    // first use. Call it while holding lock().
    QVScanNodePtr nodeFromStatement(sqlite3_stmt *statement);

    // Runs one query and makes a node of every row. Binds, counting from 1:
    // `nodeID` when it is 0 or more, then `text` when given, then `limit`
    // when it is not 0. Clears lastReadError() first and sets it on failure
    // ("Prepare scan query", "Read scan items"); rows read before a failed
    // step stay in the result.
    QVScanNodeList nodesForSQL(std::string_view sql, int64_t nodeID,
                               std::optional<std::string_view> text, uint64_t limit);

    // A new root node with the scan's date, volume figures, fingerprint,
    // item count and (at most 500) issues. Null when the root row is
    // missing or marked deleted (lastReadError() then as the read left it),
    // or when the metadata cannot be read (its error in lastReadError()).
    // Every call makes a separate root. Rows and metadata come from the
    // store's own connection, so they belong to the same file even when a
    // newer scan has since been saved under the store's path.
    QVScanNodePtr rootNode();

    // The first unmarked node stored under the standardized form of `path`
    // (exact byte comparison), without a parent; null for "" or none.
    QVScanNodePtr nodeAtPath(std::string_view path);

    // The unmarked children of `node` (read from this store) in the
    // database's sibling order: real before virtual, plain before
    // aggregates, larger first, then by name with ASCII letters folded.
    // Each gets `node` as its parent.
    QVScanNodeList childrenOfNode(const QVScanNodePtr &node);

private:
    explicit QVScanStore(std::string url);

    // Opening.
    bool migrateFromVersion(int version, QVError *error);
    // The metadata row read on `database`; "Read scan metadata" errors.
    static std::optional<QVScanMetadata> readMetadata(sqlite3 *database, QVError *error);
    void close();

    // Under lock(): the error of the most recent reporting read.
    void setLastReadError(std::optional<QVError> error);
    // Gives a directory node read from this store its lazy children loader.
    void installChildrenLoader(const QVScanNodePtr &node);
    QVScanNodeList childrenOfNode(QVScanNode *node);
    // The runner's second half: steps a prepared, bound statement and makes
    // a node of every row; a failed step goes to lastReadError.
    QVScanNodeList nodesFromRows(QVSQLiteStatement &statement);
    std::vector<QVScanIssue> readScanIssues();

    const std::string url_;
    std::optional<QVError> lastReadError_;
    std::atomic<sqlite3 *> database_{nullptr};
    mutable std::recursive_mutex lock_;
    std::atomic<int64_t> rootNodeID_{0};
    // The child query runs once per opened folder: prepared on first use
    // and kept, used only under lock_.
    std::unique_ptr<QVSQLiteStatement> childrenStatement_;
};
