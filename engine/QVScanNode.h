#pragma once
// One entry of a scan tree: a file, a folder, or a synthetic entry
// ("smaller objects…", "hidden space…", "other system data…").
//
// Every node belongs to one tree (QVScanTree), which owns it: a node is
// never freed on its own. A QVScanNodePtr holds the node's whole tree, so a
// held node's parents, path and children stay valid on any thread for as
// long as it is held, even once it has left its parent's list. The parent
// link holds nothing: it stays within the tree.
//
// Memory matters: a walk of a large disk makes millions of nodes. A node
// made by the walk is 56 bytes plus its name, in its tree's memory with no
// header of its own, and derives its URL from its parent's. Everything else
// lives in a side record made when first needed: the children (folders), a
// name or URL of its own (roots, groups, nodes read from a scan database),
// the identity, the row id; and, rarer still, a record of the fields only
// clones and nodes with a lazy loader use.
//
// Threads: what a node is (name, URL, flags, date, identity, row id) is
// set while it is made, before another thread can see it. What changes
// once the tree is shared is safe to read meanwhile: the size (after a
// cleanup), the children (published whole: a reader keeps the list it
// read, which stays valid while the tree is held) and a pending loader's
// result.

#include "engine/QVRefPtr.h"
#include "engine/QVScanIssue.h"
#include "engine/QVScanTree.h"
#include "platform/QVError.h"
#include "platform/QVFileFacts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVScanNode;
class QVScanStore;

using QVScanNodePtr = QVRefPtr<QVScanNode>;
using QVScanNodeList = std::vector<QVScanNodePtr>;
using QVScanNodeLoader = std::function<QVScanNodeList()>;
// A loader whose read can fail (a scan database on a disk that gives an
// I/O error): none, with `error` filled, when it did.
using QVScanNodeFallibleLoader = std::function<std::optional<QVScanNodeList>(QVError *error)>;

// A node's children as stored: raw pointers, valid while the tree is held.
class QVScanNodeSpan {
public:
    QVScanNodeSpan() = default;
    QVScanNodeSpan(QVScanNode *const *items, size_t count) : items_(items), count_(count) {}
    QVScanNode *const *begin() const { return items_; }
    QVScanNode *const *end() const { return items_ + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    QVScanNode *operator[](size_t index) const { return items_[index]; }
    QVScanNode *front() const { return items_[0]; }
    QVScanNode *back() const { return items_[count_ - 1]; }

private:
    QVScanNode *const *items_ = nullptr;
    size_t count_ = 0;
};

// Labels of the synthetic nodes.
inline constexpr const char *QVSmallerObjectsName = "smaller objects\u2026";
inline constexpr const char *QVHiddenSpaceName = "hidden space\u2026";
inline constexpr const char *QVOtherSystemDataName = "other system data\u2026";

class QVScanNode {
public:
    // The root of a new tree: a node for the item at `url` (a byte path),
    // named after its last component (the whole path when that is empty).
    static QVScanNodePtr create(std::string_view url, bool directory);
    // The root of a new tree: a node named `name` whose URL will be its
    // parent's URL plus "/" + name once it is added to a parent (which
    // takes its tree over).
    static QVScanNodePtr createNamed(std::string_view name, bool directory);
    // The same, as a node of `tree`.
    static QVScanNodePtr create(QVScanTree &tree, std::string_view url, bool directory);
    static QVScanNodePtr createNamed(QVScanTree &tree, std::string_view name, bool directory);

    QVScanNode(const QVScanNode &) = delete;
    QVScanNode &operator=(const QVScanNode &) = delete;

    // The tree the node belongs to.
    QVScanTree &tree() const { return *QVScanTreeArena::treeOf(this, chunkShift_); }

    // Name and location.
    std::string name() const { return std::string(nameView()); }
    std::string_view nameView() const;
    void setName(std::string_view name);
    // The item's path as bytes (a URL only by name: no scheme, no escapes).
    std::string url() const;
    void setURL(std::string_view url);
    // Whether the URL is the parent's URL plus "/" + name (nodes made by
    // createNamed() that kept their name) rather than one of its own.
    bool hasDerivedURL() const { return flag(DerivedURL); }

    // Sizes and flags.
    uint64_t size() const { return size_.load(std::memory_order_relaxed); }
    void setSize(uint64_t size) { size_.store(size, std::memory_order_relaxed); }
    bool isDirectory() const { return flag(Directory); }
    void setDirectory(bool on) { setFlag(Directory, on); }
    bool isPackage() const { return flag(Package); }
    void setPackage(bool on) { setFlag(Package, on); }
    bool isAggregate() const { return flag(Aggregate); }
    void setAggregate(bool on) { setFlag(Aggregate, on); }
    bool isVolumeRoot() const { return flag(VolumeRoot); }
    void setVolumeRoot(bool on) { setFlag(VolumeRoot, on); }
    bool isVirtualNode() const { return flag(Virtual); }
    void setVirtualNode(bool on) { setFlag(Virtual, on); }
    // A clone: a file whose first extent it shares with another file
    // (reflinked copies on btrfs or XFS, found with FIEMAP).
    bool isAPFSClone() const { return flag(Clone); }
    void setAPFSClone(bool on) { setFlag(Clone, on); }
    bool cloneAllocationElsewhere() const { return flag(CloneElsewhere); }
    void setCloneAllocationElsewhere(bool on) { setFlag(CloneElsewhere, on); }
    uint64_t cloneSharedSize() const;
    void setCloneSharedSize(uint64_t size);

    // Facts of the scan as a whole: they live on the tree (QVScanTree), so
    // every node of it answers the same; the root is where they are set.
    uint64_t volumeCapacity() const { return tree().facts().volumeCapacity; }
    void setVolumeCapacity(uint64_t value);
    uint64_t volumeFreeSpace() const { return tree().facts().volumeFreeSpace; }
    void setVolumeFreeSpace(uint64_t value);
    // Space available for important use, never below the free space.
    uint64_t volumeAvailableSpace() const;
    void setVolumeAvailableSpace(uint64_t value);
    uint64_t sourceFingerprint() const { return tree().facts().sourceFingerprint; }
    void setSourceFingerprint(uint64_t value);
    uint64_t sourceItemCount() const { return tree().facts().sourceItemCount; }
    void setSourceItemCount(uint64_t value);
    std::optional<double> scanDate() const { return tree().facts().scanDate; }
    void setScanDate(std::optional<double> date);
    std::vector<QVScanIssue> scanIssues() const { return tree().facts().scanIssues; }
    void setScanIssues(std::vector<QVScanIssue> issues);
    // The scan database the tree is saved in (its tree's).
    std::shared_ptr<QVScanStore> scanStore() const { return tree().store(); }

    // Content modification date, seconds since 1970; none for synthetic nodes.
    std::optional<double> modificationDate() const;
    void setModificationDate(std::optional<double> date);

    // The device, inode and birth the walk met the item as, for the scan
    // database and so that a later action on the item can tell it is still
    // the one scanned (a file replaced by another of the same size and
    // date is not). A file keeps its inode and birth and takes its device
    // from the nearest folder above it that knows its own (a file lies on
    // its folder's device). None for nodes read from a database: the store
    // answers for those.
    std::optional<QVFileIdentity> identity() const;
    void setIdentity(const QVFileIdentity &identity);

    // The node's row in its tree's scan database (0 for a tree fresh from
    // the walk, whose rows have no ids).
    int64_t databaseNodeID() const;
    void setDatabaseNodeID(int64_t id);

    // The parent, or null. Within the tree: valid while the node is held.
    QVScanNode *parent() const { return parent_; }
    // Before the node is shared.
    void setParent(QVScanNode *parent) { parent_ = parent; }

    // The children in sibling order. Runs a pending lazy loader first, once,
    // under the tree's load lock (concurrent callers wait for it and share
    // the result); a loader's result becomes the children, each with this
    // node as parent.
    QVScanNodeList children() const;
    // Number of children, running a pending loader first.
    size_t childCount() const;
    // Replaces the children (published whole: a reader keeps the list it
    // read, so the old list stays in the tree's memory until the tree
    // goes: replace a list once per change, not once per item) and drops
    // any pending loader without running it, after the new list is out.
    // Waits on the tree's load lock only while a loader is pending. Does
    // not set the children's parents. Nodes of another tree are taken
    // into this one (see addChild()).
    void setChildren(const QVScanNodeList &children);
    // Installs a loader: the children are emptied and loaded on first use.
    // Before the node is shared.
    void setLazyChildrenLoader(QVScanNodeLoader loader);
    // The same with a loader that can fail: a failed read leaves the
    // children unread (asking for them gives none meanwhile) and the loader
    // in place, so that the next ask reads again.
    void setFallibleChildrenLoader(QVScanNodeFallibleLoader loader);
    // Runs a pending loader, as asking for the children does. False, with
    // `error` filled, when its read failed (the children stay unread).
    bool loadChildren(QVError *error) const;
    bool childrenLoaded() const;
    // Appends a child and makes this node its parent (runs a pending loader
    // first). For a tree no other thread sees yet. A child of another tree
    // must be that tree's top (no parent): its whole tree is taken into
    // this one.
    void addChild(QVScanNodePtr child);
    // A node of `tree` named `name` whose URL is its parent's plus "/" +
    // name, held by nobody: for a builder that gives it a parent in the
    // same tree at once (finishChildren()), such as the walk.
    static QVScanNode *makeNamed(QVScanTree &tree, std::string_view name, bool directory);
    // Room for `count` children in all, so that a builder that knows how
    // many children a folder gets adds them without regrowing the list.
    void reserveChildren(size_t count);

    // Orders every sibling list below and including this node and groups
    // small siblings into "smaller objects…"; a large tree is ordered on
    // several threads. `shouldCancel`, when given, is polled (from those
    // threads at once); returns false when it answered true (the tree is
    // then partly sorted). Uses no recursion: any depth is fine. For a
    // tree no other thread sees yet.
    bool sortRecursively(const std::function<bool()> &shouldCancel = {});
    // The same for this node's own list only (what sortRecursively() does
    // at each node): for an owner that orders the lists below itself, such
    // as a walk ordering each folder once it is complete. `cancelled` is
    // polled; returns false when it answered true.
    bool sortAndGroupChildren(const std::function<bool()> &cancelled);
    // Takes `children` (nodes of this tree, no list of their own yet) as
    // this node's children, ordered and grouped as sortAndGroupChildren()
    // orders them, each with this node as parent. When `cancelled` answers
    // true they are taken as they are, and the answer is false. For a tree
    // no other thread reads yet (the walk's folders, on the pool).
    bool finishChildren(std::vector<QVScanNode *> children, const std::function<bool()> &cancelled);

    // The stored children, without running a loader, copying or holding.
    QVScanNodeSpan storedChildren() const;
    // The children in place, running a pending loader first. The list read
    // stays valid while the tree is held, even if the children are
    // replaced meanwhile.
    QVScanNodeSpan loadedChildren() const
    {
        if (!childrenLoaded())
            runPendingLoader();
        return storedChildren();
    }

    // Holds this node's tree (QVScanNodePtr).
    void retain() const { tree().hold(); }
    void release() const { tree().letGo(); }

private:
    enum Flag : uint16_t {
        Directory = 1 << 0,
        Package = 1 << 1,
        Aggregate = 1 << 2,
        VolumeRoot = 1 << 3,
        Virtual = 1 << 4,
        Clone = 1 << 5,
        CloneElsewhere = 1 << 6,
        HasModificationDate = 1 << 7,
        DerivedURL = 1 << 8,
        InlineName = 1 << 9, // the name's bytes follow the object in its block
        FolderURL = 1 << 10, // a group: the URL is the parent's
        HasIdentity = 1 << 11, // the side record holds the identity
        HasFileIdentity = 1 << 12, // inode_ and birth_ hold a file's
    };
    struct Side;
    struct Array;

    QVScanNode(uint8_t chunkShift, bool directory);
    // A node of `tree` named `name`: inline (after the object) when short
    // enough, else in the side record.
    static QVScanNode *make(QVScanTree &tree, std::string_view name, bool directory, bool inlineName);
    static QVScanNodePtr adoptIntoTree(QVScanTree &tree, QVScanNodePtr node);
    void replaceName(std::string_view name);
    const char *storeBytes(std::string_view bytes) const;

    bool flag(Flag f) const { return (flags_ & f) != 0; }
    void setFlag(Flag f, bool on) { flags_ = on ? (flags_ | f) : (flags_ & ~f); }
    Side &side() const;
    Side *sideIfAny() const { return side_.load(std::memory_order_acquire); }
    QVScanNodeExtra &extra() const;
    QVScanNodeExtra *extraIfAny() const;
    Array *childArray() const;
    Array *makeArray(size_t capacity) const;
    void publishChildren(Array *array) const;
    void appendChild(QVScanNode *child);
    bool runPendingLoader(QVError *error = nullptr) const;
    bool staysVisible(const QVScanNode &child, uint64_t threshold) const;
    void groupCandidates(std::vector<QVScanNode *> &children, uint64_t threshold, size_t count, uint64_t groupSize);

    uint16_t flags_ = 0;
    uint8_t inlineNameLength_ = 0;
    uint8_t chunkShift_ = 0; // of the tree's chunk the node lies in (tree())
    QVScanNode *parent_ = nullptr;
    std::atomic<uint64_t> size_{0};
    double modificationDate_ = 0;
    mutable std::atomic<Side *> side_{nullptr};
    uint64_t inode_ = 0;
    int64_t birth_ = 0;
};

// The sibling order: non-virtual before virtual, non-aggregate before
// aggregate, larger size first, then names in a file browser's order.
// <0 when a comes first, >0 when b does, 0 only for equal names.
int QVScanNodeCompare(const QVScanNode &a, const QVScanNode &b);

// Puts `nodes` in that order (a large list on several threads; one in
// order already is left as it is).
void QVScanNodeSortSiblings(std::vector<QVScanNode *> &nodes);

// The nodes without the aggregates whose size is 0, in their order.
QVScanNodeList QVScanNodeFilterEmptyAggregates(const QVScanNodeList &nodes);

// The nodes of the tree at `root`, the root included, over the children
// already stored (no loader runs).
uint64_t QVScanNodeCountStored(const QVScanNode &root);
