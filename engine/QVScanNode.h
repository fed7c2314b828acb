#pragma once
// One entry of a scan tree: a file, a folder, or a synthetic entry
// ("smaller objects…", "hidden space…", "other system data…").
//
// Nodes count their own references (QVScanNodePtr). A node owns its
// children; its parent pointer is weak: when a parent is destroyed, the
// children that live on elsewhere lose their parent but keep their URL.
//
// Memory matters: a walk of a large disk makes millions of nodes. A node
// made by the walk is 40 bytes plus its name, in one slot of the node
// allocator (QVScanNodeAllocator: no per-allocation header), and
// derives its URL from its parent's. Everything else lives in a side record
// allocated on demand: the children (folders), a name or URL of its own
// (roots, groups, nodes read from a scan database), and the fields only
// roots, clones or stored nodes use.

#include "engine/QVRefPtr.h"
#include "engine/QVScanIssue.h"
#include "platform/QVFileFacts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVScanNode;
class QVScanStore;

using QVScanNodePtr = QVRefPtr<QVScanNode>;
using QVScanNodeList = std::vector<QVScanNodePtr>;
using QVScanNodeLoader = std::function<QVScanNodeList()>;

// Labels of the synthetic nodes.
inline constexpr const char *QVSmallerObjectsName = "smaller objects\u2026";
inline constexpr const char *QVHiddenSpaceName = "hidden space\u2026";
inline constexpr const char *QVOtherSystemDataName = "other system data\u2026";

class QVScanNode {
public:
    // A node for the item at `url` (a byte path), named after its last
    // component (the whole path when that is empty).
    static QVScanNodePtr create(std::string_view url, bool directory);
    // A node named `name` whose URL is its parent's URL plus "/" + name.
    // The walk uses it so that millions of nodes do not each store a path.
    static QVScanNodePtr createNamed(std::string_view name, bool directory);

    QVScanNode(const QVScanNode &) = delete;
    QVScanNode &operator=(const QVScanNode &) = delete;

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
    uint64_t size() const { return size_; }
    void setSize(uint64_t size) { size_ = size; }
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

    // Root-of-scan facts (0, nil or empty elsewhere).
    uint64_t volumeCapacity() const;
    void setVolumeCapacity(uint64_t value);
    uint64_t volumeFreeSpace() const;
    void setVolumeFreeSpace(uint64_t value);
    uint64_t volumeAvailableSpace() const;
    void setVolumeAvailableSpace(uint64_t value);
    uint64_t sourceFingerprint() const;
    void setSourceFingerprint(uint64_t value);
    uint64_t sourceItemCount() const;
    void setSourceItemCount(uint64_t value);
    std::optional<double> scanDate() const;
    void setScanDate(std::optional<double> date);
    std::vector<QVScanIssue> scanIssues() const;
    void setScanIssues(std::vector<QVScanIssue> issues);

    // Content modification date, seconds since 1970; none for synthetic nodes.
    std::optional<double> modificationDate() const;
    void setModificationDate(std::optional<double> date);

    // The device and inode the walk met the item as. Kept for folders only
    // (a file keeps none, so that millions of them stay small), for the
    // scan database, so that a later action on a folder can tell it is
    // still the one scanned. None for nodes read from a database: the
    // store answers for those.
    std::optional<QVFileIdentity> identity() const;
    void setIdentity(const QVFileIdentity &identity);

    // Scan database link (0 and null for a tree fresh from the walk).
    int64_t databaseNodeID() const;
    void setDatabaseNodeID(int64_t id);
    std::shared_ptr<QVScanStore> scanStore() const;
    void setScanStore(std::shared_ptr<QVScanStore> store);

    // The parent, or null. Weak: valid while the tree above is alive.
    QVScanNode *parent() const { return parent_; }
    void setParent(QVScanNode *parent) { parent_ = parent; }

    // The children in sibling order. Runs a pending lazy loader first, once,
    // under the node's lock (concurrent callers wait for it and share the
    // result); a loader's result becomes the children, each with this node
    // as parent.
    QVScanNodeList children() const;
    // Number of children, running a pending loader first.
    size_t childCount() const;
    // Replaces the children and drops any pending loader without running
    // it. Does not set the children's parents.
    void setChildren(QVScanNodeList children);
    // The same, handing back the list replaced in its own storage: a reader
    // on another thread still going through the old list (loadedChildren())
    // keeps a valid one for as long as the caller keeps it.
    QVScanNodeList exchangeChildren(QVScanNodeList children);
    // Installs a loader: the children are emptied and loaded on first use.
    void setLazyChildrenLoader(QVScanNodeLoader loader);
    bool childrenLoaded() const;
    // Appends a child and makes this node its parent (runs a pending loader
    // first). For the walk, on a tree no other thread sees yet.
    void addChild(QVScanNodePtr child);
    // Room for `count` children in all, so a walk that knows how many
    // entries a folder has adds them without regrowing the array.
    void reserveChildren(size_t count);
    // Gives back the room reserved for children that never came. For the
    // walk, once a folder is complete.
    void fitChildren();

    // Orders every sibling list below and including this node and groups
    // small siblings into "smaller objects…"; a large tree is ordered on
    // several threads. `shouldCancel`, when given, is polled (from those
    // threads at once); returns false when it answered true (the tree is
    // then partly sorted). Uses no recursion: any depth is fine.
    bool sortRecursively(const std::function<bool()> &shouldCancel = {});
    // The same for this node's own list only (what sortRecursively() does
    // at each node): for an owner that orders the lists below itself, such
    // as a walk ordering each folder once it is complete. `cancelled` is
    // polled; returns false when it answered true.
    bool sortAndGroupChildren(const std::function<bool()> &cancelled);

    // For the owner of a tree that has no loaders (the walk, the writer of
    // a fresh tree): the stored children without copying or locking.
    const QVScanNodeList &storedChildren() const;
    // The children in place, running a pending loader first. Once loaded, a
    // node's list no longer changes unless its owner replaces it, so readers
    // of a finished tree (the writer, the chart) need not copy it.
    const QVScanNodeList &loadedChildren() const
    {
        if (!childrenLoaded())
            runPendingLoader();
        return storedChildren();
    }
    // Whether the caller's reference is the only one left: a holder that
    // keeps a node only to recognise it again treats it as gone.
    bool isUniquelyReferenced() const { return refs_.load(std::memory_order_acquire) == 1; }
    // Whether, besides, no node below this one is held by more than its
    // parent: letting go of the caller's reference frees the whole tree,
    // and nobody else can see it go.
    bool isTreeUniquelyReferenced() const;
    // Cuts every node below this one that is held by more than its parent
    // loose from the tree, as taking the tree apart would: it keeps its
    // path, loses its parent and leaves its parent's children. Afterwards
    // the rest of the tree can be freed on another thread, as nobody else
    // can see it. Only on the thread that uses the held nodes.
    void detachHeldDescendants();

    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const;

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
        InlineName = 1 << 9, // the name's bytes follow the object in its allocation
        FolderURL = 1 << 10, // a group: the URL is the parent's
        HasIdentity = 1 << 11, // the side record holds the identity
    };
    struct Extra;
    struct Loader;
    struct Side;

    QVScanNode(std::string_view name, bool directory);
    struct InlineNameTag {};
    QVScanNode(InlineNameTag, std::string_view name, bool directory);
    ~QVScanNode();
    // Nodes made by createNamed() carry their name (up to 255 bytes) right
    // after the object, in one allocation: `trailingBytes` more than the
    // object itself.
    static void *operator new(size_t size);
    static void *operator new(size_t size, size_t trailingBytes);
    static void operator delete(void *pointer);
    static void operator delete(void *pointer, size_t trailingBytes);
    void replaceName(std::string_view name);
    static void destroyTree(QVScanNode *top);
    void cutLooseFrom(const QVScanNode *parent);

    bool flag(Flag f) const { return (flags_ & f) != 0; }
    void setFlag(Flag f, bool on) { flags_ = on ? (flags_ | f) : (flags_ & ~f); }
    Side &side();
    Extra &extra();
    const Extra *extraIfAny() const;
    QVScanNodeList *childList() const;
    Loader *loader() const;
    void lockChildren() const;
    void unlockChildren() const;
    void runPendingLoader() const;
    bool staysVisible(const QVScanNode &child, uint64_t threshold) const;
    void groupCandidates(QVScanNodeList &children, uint64_t threshold, size_t count, uint64_t groupSize);

    mutable std::atomic<uint32_t> refs_{0};
    uint16_t flags_ = 0;
    mutable std::atomic<bool> childrenSpin_{false};
    uint8_t inlineNameLength_ = 0;
    QVScanNode *parent_ = nullptr;
    uint64_t size_ = 0;
    double modificationDate_ = 0;
    // Children, own name and URL, and the Extra fields; set up under the
    // children lock once the node may be shared.
    std::unique_ptr<Side> side_;
};

// The sibling order: non-virtual before virtual, non-aggregate before
// aggregate, larger size first, then names in a file browser's order.
// <0 when a comes first, >0 when b does, 0 only for equal names.
int QVScanNodeCompare(const QVScanNode &a, const QVScanNode &b);

// The nodes without the aggregates whose size is 0, in their order.
QVScanNodeList QVScanNodeFilterEmptyAggregates(const QVScanNodeList &nodes);


// The nodes of the tree at `root`, the root included, over the children
// already stored (no loader runs).
uint64_t QVScanNodeCountStored(const QVScanNode &root);
