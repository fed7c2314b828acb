#pragma once
// One scan's tree: it owns every node of the scan, and the facts of the
// scan as a whole.
//
// Holding any node (QVScanNodePtr) holds its tree: while a node is held, on
// any thread, its parents and its path stay valid, and a node taken out of
// its parent's list (an item moved to the Trash) keeps them too. When the
// last hold on any node of the tree goes, the tree is freed in one piece
// (see QVScanTreeArena), never node by node: on the release pool when that
// happens on the main thread, else where it happens.
//
// Facts of the whole scan live here, each published safely: where its
// nodes' data comes from (the walk, all in memory, or the rows of a scan
// database, read as they are asked for), the scan database it is saved in,
// its date, the volume's figures when it was made, its source fingerprint
// and item count, and its issues. The facts are set before the tree is
// shared, except the database (a walked tree is saved later, and the
// cleanup reads it afterwards) and the fingerprint and item count (brought
// up to date after the program's own cleanup): all of them are read and
// written under the tree's lock.

#include "engine/QVScanIssue.h"
#include "engine/QVScanTreeArena.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QVHardLinkNames;
class QVScanStore;
struct QVScanNodeExtra;

// What is known of a scan as a whole (0, none or empty where unknown).
struct QVScanFacts {
    uint64_t volumeCapacity = 0;
    uint64_t volumeFreeSpace = 0;
    uint64_t volumeAvailableSpace = 0;
    uint64_t sourceFingerprint = 0;
    uint64_t sourceItemCount = 0;
    std::optional<double> scanDate;
    std::vector<QVScanIssue> scanIssues;
};

class QVScanTree {
public:
    // Where the tree's nodes come from.
    enum class Source {
        // A walk, or an archive read whole: every node is in memory.
        Memory,
        // The rows of a scan database: each node knows its row, and a
        // folder's children are read from the database when first asked for.
        Database,
    };

    QVScanTree(const QVScanTree &) = delete;
    QVScanTree &operator=(const QVScanTree &) = delete;

    // Facts of the scan; see above for who sets each.
    Source source() const { return source_; }
    // Before the tree is shared.
    void setSource(Source source) { source_ = source; }
    std::shared_ptr<QVScanStore> store() const;
    void setStore(std::shared_ptr<QVScanStore> store);
    QVScanFacts facts() const;
    // Changes the facts under the tree's lock.
    template <class Change>
    void updateFacts(Change change)
    {
        std::lock_guard guard(mutex_);
        change(facts_);
    }

    // Where the walk met the further names of its files with several
    // links; null for a tree no walk made (read from a database or an
    // archive). Set once by the walk, before the tree is shared.
    std::shared_ptr<const QVHardLinkNames> hardLinkNames() const;
    void setHardLinkNames(std::shared_ptr<const QVHardLinkNames> names);

    // Memory for the tree's nodes and what they hold.
    QVScanTreeArena &arena() { return arena_; }
    size_t reservedBytes() const { return arena_.reservedBytes(); }
    // Held while a node's children are read from the tree's source, so
    // that each folder is read once: a reader of the database takes its
    // store's lock inside this one, never the other way round.
    std::recursive_mutex &loadLock() const { return loadMutex_; }
    // Frees `extra` with the tree.
    void keepUntilFreed(QVScanNodeExtra *extra);

    // Holds, counted for every node of the tree together.
    void hold() const noexcept { holds_.fetch_add(1, std::memory_order_relaxed); }
    void letGo() const noexcept
    {
        if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            free(const_cast<QVScanTree *>(this));
    }
    // For tests: the holds on the tree's nodes.
    uint64_t holdCount() const { return holds_.load(std::memory_order_acquire); }
    // Trees made and not yet freed, in the whole process (for tests and
    // benchmarks).
    static uint64_t liveCount();

    // A new tree, held by nobody: the caller makes its first node and holds
    // it at once.
    static QVScanTree *make();
    // Takes every node of `other` into this tree, with its holds. Only for
    // a tree no other thread sees yet (a subtree being built, or a loader's
    // answer): its facts are dropped. `other` is freed, unless a
    // QVScanTreeRef still names it: it then stays, empty, as long as such
    // a hold does, and keeps this tree (where its nodes went) alive with it.
    void adopt(QVScanTree *other);

private:
    QVScanTree();
    ~QVScanTree();
    // The last hold went: frees `tree` off the main thread.
    static void free(QVScanTree *tree);

    friend class QVScanTreeRef;
    // Holds of QVScanTreeRef, counted in holds_ as well.
    void holdByRef() const noexcept
    {
        refs_.fetch_add(1, std::memory_order_relaxed);
        hold();
    }
    void letGoByRef() const noexcept
    {
        refs_.fetch_sub(1, std::memory_order_relaxed);
        letGo();
    }

    mutable std::atomic<uint64_t> holds_{0};
    mutable std::atomic<uint64_t> refs_{0};
    // The trees this one's nodes went to, while a QVScanTreeRef kept this
    // one after adopt().
    std::vector<QVScanTree *> adoptedBy_;
    QVScanTreeArena arena_;
    Source source_ = Source::Memory;
    mutable std::mutex mutex_; // the facts, the store, the extras
    mutable std::recursive_mutex loadMutex_;
    std::shared_ptr<QVScanStore> store_;
    std::shared_ptr<const QVHardLinkNames> hardLinkNames_;
    QVScanFacts facts_;
    std::vector<QVScanNodeExtra *> extras_;
};

// A hold on a tree itself, for a maker that may end up making no node of
// it: the tree goes with the last hold, this one or a node's.
class QVScanTreeRef {
public:
    QVScanTreeRef() = default;
    explicit QVScanTreeRef(QVScanTree *tree) : tree_(tree)
    {
        if (tree_)
            tree_->holdByRef();
    }
    QVScanTreeRef(const QVScanTreeRef &other) : QVScanTreeRef(other.tree_) {}
    QVScanTreeRef &operator=(const QVScanTreeRef &other)
    {
        QVScanTreeRef copy(other);
        std::swap(tree_, copy.tree_);
        return *this;
    }
    ~QVScanTreeRef()
    {
        if (tree_)
            tree_->letGoByRef();
    }
    QVScanTree &operator*() const { return *tree_; }
    QVScanTree *operator->() const { return tree_; }
    explicit operator bool() const { return tree_ != nullptr; }

private:
    QVScanTree *tree_ = nullptr;
};
