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
// QVScanStoreQueries.cpp (whole-subtree questions), QVScanStoreMarks.cpp
// (deletion marks), QVScanStoreDuplicates.cpp (duplicate detection),
// QVScanStoreIdentities.cpp (what the walk saw of the folders) and
// QVScanStoreLegacyArchive.cpp (converting legacy scan archives).

#include "engine/store/QVDuplicateGroups.h"
#include "engine/store/QVFileExtensionSummary.h"
#include "engine/store/QVScanMetadata.h"
#include "engine/store/QVStoredDigest.h"
#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QVCancellationFlag;
class QVParentLoopCheckTask;
class QVSQLiteStatement;
struct sqlite3;
struct stat;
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
    // About how many bytes writeRootNode() makes of `root`, never less: the
    // paths, names and keys of every row with the tables' and indexes' own
    // overhead. Walks the tree once, reading each name once, at any depth
    // (no file is touched).
    static uint64_t estimatedFileSize(const QVScanNodePtr &root);

    // Opens the scan database at `url` read-write, migrating files of
    // schema versions 1 and 2 to the current one first. Null when the file
    // holds no usable scan; `error` may then stay untouched (a file that is
    // not a scan database of a known version: unreadableReasonAtURL() says
    // why, for a message). A newer version is refused with code 17.
    static std::shared_ptr<QVScanStore> storeWithURL(const std::string &url, QVError *error);

    // Opens the scan database at `url` for reading only, for a look into
    // an older scan (the reports over retained scans): nothing is ever
    // written through it, and writes (deletion marks, digests) fail. A file
    // of an older schema version is first converted through storeWithURL(),
    // the one change this may make; a newer one is refused as there.
    static std::shared_ptr<QVScanStore> readOnlyStoreWithURL(const std::string &url, QVError *error);

    // Files at least this large have their parent links checked for loops
    // on the pool from the moment they open (see parentLoopDamage()).
    static constexpr uint64_t backgroundLoopCheckBytes = 8 << 20;

    // Whether this process holds a store of the file at `url` open (compared
    // by standardized path), so that the file must not be removed under it.
    static bool isOpenAtURL(const std::string &url);

    // Why the file at `url` holds no readable scan database, in SQLite's
    // own words, for the message of a caller that got null from
    // storeWithURL() with the error untouched: "file is not a database"
    // (not SQLite), "database disk image is malformed" (damaged or cut
    // short), "no such table: items" (another program's database), each
    // after "Open scan database: ". A null error when SQLite finds nothing
    // wrong with the file's items and metadata.
    static QVError unreadableReasonAtURL(const std::string &url);

    // The `scan_metadata` row of the file, read on a read-only connection
    // of its own without migrating it. A file of a newer schema version
    // than this program knows (by its user version or its metadata) is
    // refused with code 17, as storeWithURL() refuses it; older versions
    // are read as they are. Waits up to 3 s for a lock another connection
    // holds.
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
    bool isReadOnly() const { return readOnly_; }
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

    // A new tree for nodes read from this store: its source is the
    // database, and it holds the store, so the connection lives as long as
    // any node read from it. Each answer of the reads below is a tree of
    // its own (its nodes have no parents), but for the children a loader
    // reads, which join their parent's tree.
    QVScanTreeRef newTree();

    // A new node of `tree` made from the current row of `statement`, whose
    // first columns are QVScanStoreNodeColumns. A directory gets a loader
    // that reads its children from this store on first use. Call it while
    // holding lock().
    QVScanNodePtr nodeFromStatement(sqlite3_stmt *statement, QVScanTree &tree);

    // Runs one query and makes a node of every row. Binds, counting from 1:
    // `nodeID` when it is 0 or more, then `text` when given, then `limit`
    // when it is not 0. Clears lastReadError() first and sets it on failure
    // ("Prepare scan query", "Read scan items"); rows read before a failed
    // step stay in the result.
    QVScanNodeList nodesForSQL(std::string_view sql, int64_t nodeID,
                               std::optional<std::string_view> text, uint64_t limit);
    // The same, with the nodes made in `tree`.
    QVScanNodeList nodesForSQL(std::string_view sql, int64_t nodeID,
                               std::optional<std::string_view> text, uint64_t limit, QVScanTree &tree);

    // A new root node with the scan's date, volume figures, fingerprint,
    // item count and (at most 500) issues. Null when the root row is
    // missing or marked deleted (lastReadError() then as the read left it),
    // or when the metadata cannot be read (its error in lastReadError()).
    // Every call makes a separate root. Rows and metadata come from the
    // store's own connection, so they belong to the same file even when a
    // newer scan has since been saved under the store's path.
    QVScanNodePtr rootNode();

    // The error every read below a node gives for a file whose parent links
    // form a loop anywhere ("The scan database is damaged: an item lies
    // inside itself."); nullopt for sound links, or when the links could
    // not be read (the read itself then reports that). The links are
    // checked once per store, in time proportional to the rows; in a file
    // of backgroundLoopCheckBytes or more, on the user-initiated pool from
    // the moment the store opens, so that a read waits only for what is
    // left of the check (a check that another connection's change to the
    // file may have overtaken is made again). A caller that shows a saved
    // scan asks off the main thread, before showing it.
    std::optional<QVError> parentLoopDamage();

    // The first unmarked node stored under the standardized form of `path`
    // (exact byte comparison), without a parent; null for "" or none. Only
    // real items answer: a group carries its folder's path and the hidden
    // space the root's, but neither is ever what a path names.
    QVScanNodePtr nodeAtPath(std::string_view path);
    // nodeAtPath() of each path, in their order (null where none answers),
    // through one statement and in one tree: for many items at once.
    QVScanNodeList nodesAtPaths(const std::vector<std::string> &paths);

    // The unmarked children of `node` (read from this store) in a walk's
    // sibling order (QVScanNodeCompare): real before virtual, plain before
    // aggregates, larger first, then by name as a file browser orders
    // names. Each gets `node` as its parent. Lazy loaders read children the
    // same way.
    //
    // A damaged file whose parent links form a loop anywhere gives no
    // children: lastReadError() says an item lies inside itself. So does
    // every subtree question below. (Rows of a loop hang below no other
    // row, so reads down from the root would lose them while the sizes
    // above them still count them.) Should the links be damaged while the
    // store is open, a row that is `node` itself or the top of its chain of
    // parents is still never returned.
    QVScanNodeList childrenOfNode(const QVScanNodePtr &node);

    // How many reads of a folder's children or of their sizes ran on the
    // program's main thread so far, in every store. The main thread never
    // reads a scan database: the screens' tests check that this does not
    // move on the paths the user takes.
    static uint64_t mainThreadReads();

    // The sizes of `node`'s unmarked children without making their nodes:
    // their total and the largest, each size below 0 read as 0, as the
    // children would carry them. Lets a view decide whether any child of a
    // wide folder is big enough to show before loading them all. The sizes
    // are summed only until the sum passes the largest times
    // `enoughTimesLargest`; `total` is then that sum, less than the whole
    // but already more than the view needs to know. None when the read
    // fails (lastReadError() then says why).
    struct ChildSizes {
        double total = 0;
        uint64_t largest = 0;
    };
    std::optional<ChildSizes> childSizesOfNode(const QVScanNode &node,
                                               double enoughTimesLargest = std::numeric_limits<double>::infinity());
    // The same for several folders, each with its own `enoughTimesLargest`:
    // in a large file they are read side by side, each on a read-only
    // connection of its own. A folder's entry is none when its read fails
    // (lastReadError() then says why).
    std::vector<std::optional<ChildSizes>> childSizesOfNodes(const std::vector<const QVScanNode *> &nodes,
                                                             const std::vector<double> &enoughTimesLargest);
    // Threads that read a large file's folders side by side.
    static constexpr size_t sideReadThreads = 8;

    // --- Subtree queries --------------------------------------------------
    //
    // Each follows parent_id down from `node` (itself included) inside
    // SQLite, never entering a row marked deleted; nodes come back without
    // parents. (The largest files are found through the size index
    // instead, with the same result.) A "counted file" is an unmarked row that is
    // not a directory, not virtual, not an aggregate, and has a size above
    // 0. A null node, or one without a database row id, finds nothing.

    // Every unmarked node, shortest path first, then by path with ASCII
    // letters folded. Reports like nodesForSQL().
    QVScanNodeList allNodesUnderNode(const QVScanNodePtr &node);
    // Every counted file, larger first, then by name with ASCII letters
    // folded. Reports like nodesForSQL(); `error` (when given) receives this
    // read's own error, a null error on success.
    QVScanNodeList allFilesUnderNode(const QVScanNodePtr &node, QVError *error = nullptr);
    // The first `limit` of allFilesUnderNode(). A limit of 0 is refused by
    // SQLite and reported as "Read scan items". `error` (when given)
    // receives this read's own error, a null error on success: another
    // thread's read of the store can neither hide nor invent it (unlike
    // lastReadError(), which this read also sets).
    QVScanNodeList largestFilesUnderNode(const QVScanNodePtr &node, uint64_t limit, QVError *error = nullptr);
    // Counted files whose name matches what the user typed, as
    // QVWildcardPattern::forNameQuery() reads it: white space trimmed, text
    // with "*" or "?" matches the whole name, other text anywhere in it;
    // every other character ("%", "_" and "\" included) stands for itself,
    // and case and diacritics are ignored as they are in memory. Blank text
    // finds nothing and reads nothing. Larger first, equal sizes by name as
    // a file browser orders names; at most `limit`. Builds a
    // QVFileNameIndex for the one question: a caller that asks as the user
    // types keeps an index of its own. Errors as largestFilesUnderNode().
    QVScanNodeList filesUnderNodeMatchingName(const QVScanNodePtr &node, const QString &query, uint64_t limit,
                                              QVError *error = nullptr);
    // Nodes read from the rows `ids`, in that order; ids without an
    // unmarked row (marked since the ids were found) are skipped.
    // `error` receives the read's error, a null error on success.
    QVScanNodeList nodesWithIDs(const std::vector<int64_t> &ids, QVError *error);
    // Items (files and folders) with a cleanup kind, not virtual, not
    // aggregates, size above 0, that are ".DS_Store" files or are at least
    // 10 MiB and were modified more than seven days ago; larger first, then
    // by path with ASCII letters folded; at most `limit`. `error` (when
    // given) receives the read's own error (a failure ends the list early);
    // lastReadError() is left alone.
    QVScanNodeList cleanupCandidatesUnderNode(const QVScanNodePtr &node, uint64_t limit, QVError *error = nullptr);
    // The newest modification date of `node` and the unmarked items below
    // it: when anything inside a folder last changed (a folder's own date
    // says only when entries came or went directly in it). None when no
    // item of the subtree has a date, and on a failed read (`error` then
    // filled, "Read modification dates"); lastReadError() is left alone.
    std::optional<double> newestModificationDateUnderNode(const QVScanNode &node, QVError *error = nullptr);
    // Counted files whose lower-cased extension ("" for none) is in
    // `included`, or, when that is empty, is not in `excluded`. Order as
    // largestFilesUnderNode(). A null node or a limit of 0 finds nothing
    // and leaves `error` untouched; otherwise `error` receives
    // lastReadError() ("Prepare file-type files query", "Read file-type
    // files"), a null error on success.
    QVScanNodeList filesUnderNodeMatchingExtensions(const QVScanNodePtr &node,
                                                    const std::vector<std::string> &included,
                                                    const std::vector<std::string> &excluded,
                                                    uint64_t limit, QVError *error);
    // One row per lower-cased extension over the counted files, in no
    // defined order. Errors as filesUnderNodeMatchingExtensions()
    // ("Prepare file-type summary", "Summarize file types").
    std::vector<QVFileExtensionSummary> fileExtensionSummaryUnderNode(const QVScanNodePtr &node, QVError *error);
    // What a summary of the subtree counts, in one pass over its rows in
    // row order (see QVSubtreeRowWalk), holding the store's lock only for
    // short runs: the folders (`node` itself included; not groups, not
    // synthetic, size above 0), the clones with a size, and the counted
    // files by lower-cased extension as fileExtensionSummaryUnderNode()
    // gives them. None on a failed read, with `error` filled ("Summarize
    // scan items"); lastReadError() is left alone.
    struct SubtreeSummary {
        uint64_t folderCount = 0;
        uint64_t cloneCount = 0;
        std::vector<QVFileExtensionSummary> extensions;
    };
    std::optional<SubtreeSummary> subtreeSummaryUnderNode(const QVScanNodePtr &node, QVError *error);

    // Called with the row id, size and lower-cased extension ("" for none)
    // of one counted file.
    using CountedFileBlock = std::function<void(int64_t id, uint64_t size, std::string_view extension)>;
    // Hands every counted file below `node` to `block`, in row order, in
    // one pass over the subtree's rows as subtreeSummaryUnderNode() reads
    // them: for questions about all of its files that need few of them as
    // nodes. The block runs under the store's lock and must not use the
    // store. True when every row was read; otherwise false, after the rows
    // read before the failure, with `error` filled ("Read file-type
    // sizes"); lastReadError() is left alone.
    bool enumerateCountedFilesUnderNode(const QVScanNodePtr &node, const CountedFileBlock &block, QVError *error);
    // The unmarked nodes of the rows `ids`, in no defined order (a row that
    // is missing or marked is left out). Reports like nodesForSQL().
    QVScanNodeList nodesWithIDs(const std::vector<int64_t> &ids);

    // Called with each streamed node and an error slot that keeps what the
    // block leaves in it; returning false stops the stream.
    using NodeBlock = std::function<bool(const QVScanNodePtr &node, QVError *error)>;
    // Hands `node` and every unmarked node below it to `block`, in row
    // order (the writer's pre-order: parents before children), each a
    // fresh node read from its row: directories, aggregates, virtual and
    // empty rows included. Rows are read in short runs under the store's
    // lock; the block runs without it, so it may use this store and nodes
    // another thread is loading. A change made to the store meanwhile may
    // or may not show in rows not yet read. True when every row was handed
    // over (at once for a null node or block). False when the block
    // returned false (with the error it left, if any: a block that stops
    // the stream without one gets no error) or the read failed ("Stream
    // scan items"). The error, null on success, goes
    // to `error` and to lastReadError().
    bool enumerateNodesUnderNode(const QVScanNodePtr &node, const NodeBlock &block, QVError *error);

    // --- Deletion marks ---------------------------------------------------
    //
    // Marks the items of `nodes` deleted (or, with `deleted` false, takes a
    // mark away again) in one transaction: the top-most of the nodes (by
    // standardized path; nodes without a row id are ignored) get the mark
    // with everything below them, and their sizes move out of (or back
    // into) their ancestors; then the scan's logical size (the root's size)
    // and item count (the unmarked rows) are refreshed. A row below a
    // marked one carries a mark of its own kind: taking a mark away revives
    // only what that mark hid, never what an earlier, separate call marked,
    // and gives sizes back only up to the nearest ancestor that is still
    // marked; a node hidden only by a mark above it has no mark of its own
    // to take away. Marks written the older way (every row below a marked
    // row marked like it) are converted by the first call on a store, so
    // taking such a mark away revives the whole subtree. Marking and then
    // unmarking restores every size exactly. True when committed (or
    // nothing to do); false with `error` filled, and the database as before
    // the call, on any failure.
    //
    // `moved` gives, by row id, what a node's mark takes out of its
    // ancestors in place of the node's whole size (at most that size): a
    // move to the Trash frees less than an item's size when another name
    // of a hard-linked file in it stays, and those blocks still count where
    // they are. Taking such a mark away needs the same amount again.
    using MovedSizes = std::unordered_map<int64_t, uint64_t>;
    //
    // `handovers` name files with several links counted at a name that a
    // marked node takes away (`from`, its row) while another name of them
    // stays within the scan (`to`, in a folder with a row): marking gives
    // that name a row like the file's, and every folder above it the
    // file's size, as a new scan would count it there; unmarking takes
    // that row away again, with its size.
    struct NameHandover {
        std::string from;
        std::string to;
        uint64_t size = 0; // the file's size in the scan
    };
    bool setNodes(const QVScanNodeList &nodes, bool deleted, QVError *error, const MovedSizes &moved = {},
                  const std::vector<NameHandover> &handovers = {});

    // Every name within the scan of the file with several links that has
    // one at `path`, as the walk met them (the counted one first); empty
    // when the walk met no other name of it. None for a scan saved before
    // such names were kept, or when they cannot be read.
    std::optional<std::vector<std::string>> hardLinkNamesOf(const std::string &path);

    // --- Source figures -------------------------------------------------

    // The scan's `scan_metadata` row, read on the store's own connection.
    // None, with `error` filled ("Read scan metadata"), when it cannot be
    // read.
    std::optional<QVScanMetadata> metadata(QVError *error = nullptr);
    // Stores `fingerprint` and `itemCount` as the scan's source figures,
    // the ones a snapshot of its folder is compared with: for a folder the
    // program itself changed (a cleanup, or its undo) while it was as the
    // scan saw it, the figures of the folder as it is after the change.
    // False, with `error` filled ("Update source figures"), when it could
    // not be written; the stored figures are then as before.
    bool setSourceFigures(uint64_t fingerprint, uint64_t itemCount, QVError *error);

    // --- What the walk saw -----------------------------------------------

    // The identities the walk met the items as (QVScanNode::identity()),
    // by stored path, along the way to the unmarked items stored under the
    // standardized forms of `paths`: each item's own row and every row
    // above it up to the root, groups left out. Rows written before
    // identities were kept have none (before files kept theirs, files).
    // Nothing for an item without an unmarked row, or when the read fails.
    std::map<std::string, QVFileIdentity> scannedIdentitiesAlongPaths(const std::vector<std::string> &paths);

    // --- Duplicates -------------------------------------------------------
    //
    // The counted files below `node` that share their stored SHA-256
    // digest (their contents) with another one, larger first, then by path
    // with ASCII letters folded. At most 500 rows, never cutting a group
    // short: a group the limit would cut is dropped, unless it is the only
    // one, which then keeps 500 of its files; `cut` (when given) says
    // whether the limit left files out. `groupsByPath` (when given) maps
    // every returned node's standardized path to all the returned nodes of
    // its group. Reads only; reports into lastReadError().
    QVScanNodeList duplicateSnapshotUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                              bool *cut = nullptr);

    // Brings the stored digests of the counted files below `node` whose
    // byte length occurs more than once up to date, then returns
    // duplicateSnapshotUnderNode(). Copies of one content are found
    // whatever blocks each occupies (sparse or not, blocks allocated ahead);
    // each is shown with its own allocated size. A file is read only when it
    // is unchanged on disk since the scan (same allocated size and
    // modification time), is not empty, has no digest that still describes
    // it (QVStoredDigest), and could still have a twin (same byte length,
    // same first and last 4 KiB); a digest is stored, with the file's sizes,
    // times and inode, only when the file was the same regular file before
    // and after reading it. Changed, vanished or unreadable files lose their
    // digests. Files are read 100 at a time; the digests are written in one
    // transaction a few times a second (QVDuplicateRun::reportIntervalMs)
    // and after the last batch, and each time `progress` (when given) gets
    // the groups so far, with `finished` true for the last batch, and once
    // more at the end. Files are read on the user-initiated pool; the
    // store's lock is held only for database work. On a database failure:
    // an empty result and `error` filled. `cut` as for the snapshot.
    // Once `cancelled` (when given) is raised, no further batch is read and
    // the result is empty.
    QVScanNodeList duplicateFilesUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                           const QVDuplicateProgress &progress, QVError *error,
                                           bool *cut = nullptr, const QVCancellationFlag *cancelled = nullptr);
    QVScanNodeList duplicateFilesUnderNode(const QVScanNodePtr &node, QVDuplicateGroups *groupsByPath,
                                           QVError *error);

    // The digests stored for the rows of `nodes` (nodes of this store), by
    // row id; rows without one are left out. Whether a digest still
    // describes its file is for the caller to ask (QVStoredDigest). Reads
    // only; a failure fills `error` ("Read file digests") and leaves
    // lastReadError() alone.
    std::unordered_map<int64_t, QVStoredDigest> storedDigestsOfNodes(const QVScanNodeList &nodes, QVError *error);

private:
    QVScanStore(std::string url, bool readOnly);

    // Opening: a connection with the program's SQL functions, and the
    // file's version checked (and, read-write, brought up to date).
    static std::shared_ptr<QVScanStore> open(const std::string &url, bool readOnly, QVError *error);
    bool migrateFromVersion(int version, QVError *error);
    // The metadata row read on `database`; "Read scan metadata" errors.
    static std::optional<QVScanMetadata> readMetadata(sqlite3 *database, QVError *error);
    void close();

    // Under lock(): the error of the most recent reporting read.
    void setLastReadError(std::optional<QVError> error);
    // A node made from the current row, as nodeFromStatement(), whose
    // chain of parents starts at the row `chainStart` (its own row when
    // negative).
    QVScanNodePtr nodeFromRow(sqlite3_stmt *statement, int64_t chainStart, QVScanTree &tree);
    // Gives a directory node read from this store its lazy children loader.
    void installChildrenLoader(const QVScanNodePtr &node, int64_t chainStart);
    // The children of `node`, whose chain of parents starts at the row
    // `chainStart`: following parent links down from a row can only come
    // back to that row or to `node` itself, so those two are left out.
    // `failure` (when given) gets the error of a read that failed for the
    // time being (the statement could not be prepared or stepped): the
    // folder is to be read again later. A damaged file's loop is no such
    // failure.
    QVScanNodeList childrenOfNode(QVScanNode *node, int64_t chainStart, std::optional<QVError> *failure = nullptr);
    bool keptStatement(std::unique_ptr<QVSQLiteStatement> &slot, const char *sql);
    // nodesForSQL() for a subtree question about `node`.
    QVScanNodeList subtreeNodesForSQL(std::string_view sql, const QVScanNodePtr &node,
                                      std::optional<std::string_view> text, uint64_t limit, QVError *error = nullptr);
    // Steps through `node`'s subtree in row order, a run of rows per hold
    // of the lock, and hands each row the subtree queries would see to
    // `visit` (the columns of the summary statement). The error of a failed
    // read or of a loop of parents, under `context`; none when all was read.
    std::optional<QVError> visitSubtreeRows(const QVScanNodePtr &node, const QString &context,
                                            const std::function<void(sqlite3_stmt *row)> &visit);
    // The runner's second half: steps a prepared, bound statement and makes
    // a node of every row; a failed step goes to lastReadError.
    QVScanNodeList nodesFromRows(QVSQLiteStatement &statement, QVScanTree &tree);
    // childSizesOfNode()'s read, on the connection of the two statements
    // (largestChildSQL and childSizesSQL); `largest`, when known, is not
    // read again.
    static std::optional<ChildSizes> readChildSizes(QVSQLiteStatement &largestStatement,
                                                    QVSQLiteStatement &sizesStatement, int64_t nodeID,
                                                    double enoughTimesLargest,
                                                    std::optional<uint64_t> largest = std::nullopt);
    std::optional<uint64_t> largestChildOfWideFolder(int64_t nodeID);
    void readSideBySide(size_t count, const std::function<void(sqlite3 *, size_t)> &read);
    std::vector<QVScanIssue> readScanIssues();
    // Under lock(): the error a read below a node reports for a file whose
    // parent links form a loop anywhere (see QVScanStoreReads.cpp).
    std::optional<QVError> parentLoopError(const QString &context);
    // Starts loopCheck_ for a large file; `identity` is the file's as it
    // was before the store opened it (null when it could not be read).
    void startParentLoopCheck(const struct stat *identity);
    static std::optional<int64_t> dataVersion(sqlite3 *database);

    const std::string url_;
    const bool readOnly_;
    // Whether the store counts in isOpenAtURL().
    bool registered_ = false;
    std::optional<QVError> lastReadError_;
    std::atomic<sqlite3 *> database_{nullptr};
    mutable std::recursive_mutex lock_;
    std::atomic<int64_t> rootNodeID_{0};
    // The child queries run once per opened folder: prepared on first use
    // and kept, used only under lock_.
    std::unique_ptr<QVSQLiteStatement> childrenStatement_;
    std::unique_ptr<QVSQLiteStatement> largestChildStatement_;
    std::unique_ptr<QVSQLiteStatement> childSizesStatement_;
    std::unique_ptr<QVSQLiteStatement> childRowsStatement_;
    // Whether marks written the older way were converted (see setNodes);
    // used only under lock_.
    bool marksInCurrentForm_ = false;
    // Whether the file's parent links form a loop, once known; used only
    // under lock_.
    std::optional<bool> parentLoopFound_;
    // The check that tells it, started as the store opened; used only
    // under lock_, and gone once it has answered. Its answer holds only if
    // no other connection has changed the file since the data version
    // read when it started.
    std::shared_ptr<QVParentLoopCheckTask> loopCheck_;
    std::optional<int64_t> loopCheckDataVersion_;
    // A large file, as it was before the store opened it: reads that split
    // their work over several connections open it again only while its
    // path still names it.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    std::optional<FileIdentity> largeFileIdentity_;
};
