#include "engine/QVScanNode.h"

#include "platform/QVNameCollator.h"
#include "platform/QVParallelSort.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <mutex>

// Fields few nodes use: a clone's shared size, a lazy loader. Allocated on
// first write and freed with the tree.
struct QVScanNodeExtra {
    uint64_t cloneSharedSize = 0;
    QVScanNodeFallibleLoader load;
    std::atomic<bool> pending{false}; // the loader has not run yet (or its read failed)
};

void QVDestroyScanNodeExtra(QVScanNodeExtra *extra)
{
    delete extra;
}

// A list of children in the tree's memory, followed by its items. Once a
// list is published (side record), it is only appended to by the builder
// of a tree nobody else sees yet; a list replaced later stays as it was,
// so a reader keeps a valid one for as long as it holds the tree.
//
// A replaced list is therefore kept until the tree goes: a reader on any
// thread may be walking it, and nothing tells when the last one is done.
// What bounds them is that lists are replaced whole and seldom: a cleanup
// replaces each list it changes once, however many items left it, so it
// leaves at most the sum of those lists' sizes behind, never one list per
// item moved; and a saved scan's tree is read anew after a cleanup, its
// predecessor, retired lists and all, freed with its last hold.
struct QVScanNode::Array {
    std::atomic<uint32_t> count{0};
    uint32_t capacity = 0;

    QVScanNode **items() { return reinterpret_cast<QVScanNode **>(this + 1); }
};

// What a plain file node made by the walk never needs. In the tree's
// memory, as its strings are.
struct QVScanNode::Side {
    std::atomic<Array *> children{nullptr};
    const char *name = nullptr; // length-prefixed bytes, when not inline
    const char *url = nullptr;  // length-prefixed bytes; null when derived
    std::atomic<QVScanNodeExtra *> extra{nullptr};
    QVFileIdentity identity; // when the node's HasIdentity flag is set
    int64_t databaseNodeID = 0;
};

static_assert(sizeof(QVScanNode) <= 56, "walked nodes are counted in millions");
static_assert(sizeof(QVScanNode) + 255 <= QVScanTreeArena::largestChunkBlock, "every name fits inline");
static_assert(std::is_trivially_destructible_v<QVScanNode>, "nodes go with their tree's memory");

namespace {

constexpr size_t longestInlineName = 255;

std::string_view viewBytes(const char *buffer)
{
    if (!buffer)
        return {};
    uint32_t length = 0;
    std::memcpy(&length, buffer, sizeof length);
    return std::string_view(buffer + sizeof length, length);
}

} // namespace

QVScanNode::QVScanNode(uint8_t chunkShift, bool directory) : chunkShift_(chunkShift)
{
    setFlag(Directory, directory);
}

QVScanNode *QVScanNode::make(QVScanTree &tree, std::string_view name, bool directory, bool inlineName)
{
    const size_t trailing = inlineName ? name.size() : 0;
    uint8_t shift = 0;
    void *block = tree.arena().allocateInChunk(sizeof(QVScanNode) + trailing, shift);
    auto *node = new (block) QVScanNode(shift, directory);
    if (inlineName) {
        if (!name.empty())
            std::memcpy(reinterpret_cast<char *>(node + 1), name.data(), name.size());
        node->inlineNameLength_ = uint8_t(name.size());
        node->setFlag(InlineName, true);
    } else {
        node->side().name = node->storeBytes(name);
    }
    return node;
}

QVScanNodePtr QVScanNode::create(std::string_view url, bool directory)
{
    return create(*QVScanTree::make(), url, directory);
}

QVScanNodePtr QVScanNode::createNamed(std::string_view name, bool directory)
{
    return createNamed(*QVScanTree::make(), name, directory);
}

QVScanNodePtr QVScanNode::create(QVScanTree &tree, std::string_view url, bool directory)
{
    std::string name = QVLastPathComponent(url);
    if (name.empty())
        name = std::string(url);
    QVScanNode *node = make(tree, name, directory, false);
    node->side().url = node->storeBytes(url);
    return QVScanNodePtr(node);
}

QVScanNodePtr QVScanNode::createNamed(QVScanTree &tree, std::string_view name, bool directory)
{
    return QVScanNodePtr(makeNamed(tree, name, directory));
}

QVScanNode *QVScanNode::makeNamed(QVScanTree &tree, std::string_view name, bool directory)
{
    QVScanNode *node = make(tree, name, directory, name.size() <= longestInlineName);
    node->setFlag(DerivedURL, true);
    return node;
}

// Length-prefixed bytes in the tree's memory.
const char *QVScanNode::storeBytes(std::string_view bytes) const
{
    auto *buffer = static_cast<char *>(tree().arena().allocate(sizeof(uint32_t) + bytes.size()));
    const uint32_t length = uint32_t(bytes.size());
    std::memcpy(buffer, &length, sizeof length);
    if (!bytes.empty())
        std::memcpy(buffer + sizeof length, bytes.data(), bytes.size());
    return buffer;
}

std::string_view QVScanNode::nameView() const
{
    if (flag(InlineName))
        return std::string_view(reinterpret_cast<const char *>(this + 1), inlineNameLength_);
    const Side *record = sideIfAny();
    return viewBytes(record ? record->name : nullptr);
}

void QVScanNode::setName(std::string_view name)
{
    // A derived URL follows the name: keep the location where it is.
    if (flag(DerivedURL) || flag(FolderURL))
        setURL(url());
    replaceName(name);
}

void QVScanNode::replaceName(std::string_view name)
{
    side().name = storeBytes(name);
    setFlag(InlineName, false);
}

std::string QVScanNode::url() const
{
    if (!flag(DerivedURL) && !flag(FolderURL)) {
        const Side *record = sideIfAny();
        return std::string(viewBytes(record ? record->url : nullptr));
    }
    // Collect the names up to the first ancestor with a stored URL; a
    // group adds no name of its own.
    std::vector<std::string_view> names;
    const QVScanNode *node = this;
    while (node && (node->flag(DerivedURL) || node->flag(FolderURL))) {
        if (node->flag(DerivedURL))
            names.push_back(node->nameView());
        node = node->parent_;
    }
    const Side *record = node ? node->sideIfAny() : nullptr;
    std::string result(viewBytes(record ? record->url : nullptr));
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (result.empty() || result.back() != '/')
            result.push_back('/');
        result.append(*it);
    }
    return result;
}

void QVScanNode::setURL(std::string_view url)
{
    side().url = storeBytes(url);
    setFlag(DerivedURL, false);
    setFlag(FolderURL, false);
}

// Made once: a second thread that races to make it too takes the first
// one's (its own stays unused in the tree's memory).
QVScanNode::Side &QVScanNode::side() const
{
    Side *record = side_.load(std::memory_order_acquire);
    if (record)
        return *record;
    auto *made = new (tree().arena().allocate(sizeof(Side))) Side;
    if (side_.compare_exchange_strong(record, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return *made;
    return *record;
}

QVScanNodeExtra &QVScanNode::extra() const
{
    Side &record = side();
    QVScanNodeExtra *extra = record.extra.load(std::memory_order_acquire);
    if (extra)
        return *extra;
    auto *made = new QVScanNodeExtra;
    if (record.extra.compare_exchange_strong(extra, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        tree().keepUntilFreed(made);
        return *made;
    }
    delete made;
    return *extra;
}

QVScanNodeExtra *QVScanNode::extraIfAny() const
{
    const Side *record = sideIfAny();
    return record ? record->extra.load(std::memory_order_acquire) : nullptr;
}

uint64_t QVScanNode::cloneSharedSize() const
{
    const QVScanNodeExtra *record = extraIfAny();
    return record ? record->cloneSharedSize : 0;
}

void QVScanNode::setCloneSharedSize(uint64_t size)
{
    if (size || extraIfAny())
        extra().cloneSharedSize = size;
}

void QVScanNode::setVolumeCapacity(uint64_t value)
{
    tree().updateFacts([value](QVScanFacts &facts) { facts.volumeCapacity = value; });
}

void QVScanNode::setVolumeFreeSpace(uint64_t value)
{
    tree().updateFacts([value](QVScanFacts &facts) { facts.volumeFreeSpace = value; });
}

uint64_t QVScanNode::volumeAvailableSpace() const
{
    const QVScanFacts facts = tree().facts();
    return std::max(facts.volumeAvailableSpace, facts.volumeFreeSpace);
}

void QVScanNode::setVolumeAvailableSpace(uint64_t value)
{
    tree().updateFacts([value](QVScanFacts &facts) { facts.volumeAvailableSpace = value; });
}

void QVScanNode::setSourceFingerprint(uint64_t value)
{
    tree().updateFacts([value](QVScanFacts &facts) { facts.sourceFingerprint = value; });
}

void QVScanNode::setSourceItemCount(uint64_t value)
{
    tree().updateFacts([value](QVScanFacts &facts) { facts.sourceItemCount = value; });
}

void QVScanNode::setScanDate(std::optional<double> date)
{
    tree().updateFacts([date](QVScanFacts &facts) { facts.scanDate = date; });
}

void QVScanNode::setScanIssues(std::vector<QVScanIssue> issues)
{
    tree().updateFacts([&issues](QVScanFacts &facts) { facts.scanIssues = std::move(issues); });
}

std::optional<double> QVScanNode::modificationDate() const
{
    if (!flag(HasModificationDate))
        return std::nullopt;
    return modificationDate_;
}

void QVScanNode::setModificationDate(std::optional<double> date)
{
    setFlag(HasModificationDate, date.has_value());
    modificationDate_ = date.value_or(0);
}

std::optional<QVFileIdentity> QVScanNode::identity() const
{
    if (flag(HasFileIdentity)) {
        const QVScanNode *folder = parent_;
        while (folder && !folder->flag(HasIdentity))
            folder = folder->parent_;
        const std::optional<QVFileIdentity> folderIdentity = folder ? folder->identity() : std::nullopt;
        return QVFileIdentity{folderIdentity ? folderIdentity->device : 0, inode_, birth_};
    }
    const Side *record = sideIfAny();
    if (!flag(HasIdentity) || !record)
        return std::nullopt;
    return record->identity;
}

void QVScanNode::setIdentity(const QVFileIdentity &identity)
{
    if (!isDirectory()) {
        inode_ = identity.inode;
        birth_ = identity.birth;
        setFlag(HasFileIdentity, true);
        return;
    }
    side().identity = identity;
    setFlag(HasIdentity, true);
}

int64_t QVScanNode::databaseNodeID() const
{
    const Side *record = sideIfAny();
    return record ? record->databaseNodeID : 0;
}

void QVScanNode::setDatabaseNodeID(int64_t id)
{
    if (id || sideIfAny())
        side().databaseNodeID = id;
}

// MARK: Children

QVScanNode::Array *QVScanNode::childArray() const
{
    const Side *record = sideIfAny();
    return record ? record->children.load(std::memory_order_acquire) : nullptr;
}

QVScanNode::Array *QVScanNode::makeArray(size_t capacity) const
{
    void *block = tree().arena().allocate(sizeof(Array) + capacity * sizeof(QVScanNode *));
    auto *array = new (block) Array;
    array->capacity = uint32_t(capacity);
    return array;
}

void QVScanNode::publishChildren(Array *array) const
{
    side().children.store(array, std::memory_order_release);
}

QVScanNodeSpan QVScanNode::storedChildren() const
{
    Array *array = childArray();
    if (!array)
        return {};
    return QVScanNodeSpan(array->items(), array->count.load(std::memory_order_acquire));
}

// Appends in place while there is room (readers see the new count only
// once the item is there), else publishes a larger copy.
void QVScanNode::appendChild(QVScanNode *child)
{
    Array *array = childArray();
    const uint32_t count = array ? array->count.load(std::memory_order_relaxed) : 0;
    if (!array || count == array->capacity) {
        Array *grown = makeArray(std::max<size_t>(4, size_t(count) * 2));
        if (count)
            std::memcpy(grown->items(), array->items(), count * sizeof(QVScanNode *));
        grown->count.store(count, std::memory_order_relaxed);
        publishChildren(grown);
        array = grown;
    }
    array->items()[count] = child;
    array->count.store(count + 1, std::memory_order_release);
}

void QVScanNode::reserveChildren(size_t count)
{
    Array *array = childArray();
    const uint32_t stored = array ? array->count.load(std::memory_order_relaxed) : 0;
    if (count <= stored || (array && count <= array->capacity))
        return;
    Array *grown = makeArray(count);
    if (stored)
        std::memcpy(grown->items(), array->items(), stored * sizeof(QVScanNode *));
    grown->count.store(stored, std::memory_order_relaxed);
    publishChildren(grown);
}

// A node of another tree joins this one with its whole tree, which must
// be a tree being built: its top, not a node that has a parent elsewhere.
QVScanNodePtr QVScanNode::adoptIntoTree(QVScanTree &tree, QVScanNodePtr node)
{
    QVScanTree &own = node->tree();
    if (&own == &tree)
        return node;
    if (node->parent_)
        qFatal("A node that has a parent in another scan tree cannot join this one");
    tree.adopt(&own);
    return node;
}

void QVScanNode::addChild(QVScanNodePtr child)
{
    if (!child)
        return;
    runPendingLoader();
    child = adoptIntoTree(tree(), std::move(child));
    child->parent_ = this;
    appendChild(child.get());
}

// The new list is published before a pending loader is dropped: a reader
// that finds the children loaded reads the new list, never the empty one
// the loader left. The load lock is taken only while a loader is pending
// (a loader is installed before the node is shared, and once it ran or was
// dropped none comes back): replacing the children of a folder read long
// ago never waits behind another folder's read on a pool.
void QVScanNode::setChildren(const QVScanNodeList &children)
{
    std::unique_lock<std::recursive_mutex> guard;
    QVScanNodeExtra *record = extraIfAny();
    if (record && record->pending.load(std::memory_order_acquire))
        guard = std::unique_lock(tree().loadLock());
    Array *array = makeArray(children.size());
    uint32_t count = 0;
    for (const QVScanNodePtr &child : children) {
        if (!child)
            continue;
        array->items()[count++] = adoptIntoTree(tree(), child).get();
    }
    array->count.store(count, std::memory_order_relaxed);
    publishChildren(array);
    if (guard.owns_lock() && record->pending.load(std::memory_order_acquire)) {
        record->load = nullptr;
        record->pending.store(false, std::memory_order_release);
    }
}

void QVScanNode::setLazyChildrenLoader(QVScanNodeLoader loader)
{
    setFallibleChildrenLoader([load = std::move(loader)](QVError *) -> std::optional<QVScanNodeList> {
        return load ? load() : QVScanNodeList();
    });
}

void QVScanNode::setFallibleChildrenLoader(QVScanNodeFallibleLoader loader)
{
    QVScanNodeExtra &record = extra();
    record.load = std::move(loader);
    side().children.store(nullptr, std::memory_order_release);
    record.pending.store(true, std::memory_order_release);
}

bool QVScanNode::childrenLoaded() const
{
    const QVScanNodeExtra *record = extraIfAny();
    return !record || !record->pending.load(std::memory_order_acquire);
}

bool QVScanNode::loadChildren(QVError *error) const
{
    return childrenLoaded() || runPendingLoader(error);
}

bool QVScanNode::runPendingLoader(QVError *error) const
{
    QVScanNodeExtra *record = extraIfAny();
    if (!record || !record->pending.load(std::memory_order_acquire))
        return true;
    std::lock_guard guard(tree().loadLock());
    if (!record->pending.load(std::memory_order_acquire))
        return true;
    QVScanNodeFallibleLoader load = std::move(record->load);
    record->load = nullptr;
    QVError failure;
    const std::optional<QVScanNodeList> read = load ? load(&failure) : QVScanNodeList();
    if (!read) {
        // Read again when next asked.
        record->load = std::move(load);
        QVSetError(error, failure);
        return false;
    }
    const QVScanNodeList &loaded = *read;
    auto *self = const_cast<QVScanNode *>(this);
    Array *array = makeArray(loaded.size());
    uint32_t count = 0;
    for (const QVScanNodePtr &child : loaded) {
        if (!child)
            continue;
        QVScanNode *adopted = child->parent_ == self ? child.get() : adoptIntoTree(tree(), child).get();
        adopted->parent_ = self;
        array->items()[count++] = adopted;
    }
    array->count.store(count, std::memory_order_relaxed);
    publishChildren(array);
    record->pending.store(false, std::memory_order_release);
    return true;
}

QVScanNodeList QVScanNode::children() const
{
    QVScanNodeList copy;
    const QVScanNodeSpan stored = loadedChildren();
    copy.reserve(stored.size());
    for (QVScanNode *child : stored)
        copy.emplace_back(child);
    return copy;
}

size_t QVScanNode::childCount() const
{
    return loadedChildren().size();
}

// MARK: Order

// The order of QVScanNodeCompare() before names are looked at: 0 when
// only the names can tell the two apart.
static int compareBeforeNames(const QVScanNode &a, const QVScanNode &b)
{
    if (a.isVirtualNode() != b.isVirtualNode())
        return a.isVirtualNode() ? 1 : -1;
    if (a.isAggregate() != b.isAggregate())
        return a.isAggregate() ? 1 : -1;
    if (a.size() != b.size())
        return a.size() > b.size() ? -1 : 1;
    return 0;
}

int QVScanNodeCompare(const QVScanNode &a, const QVScanNode &b)
{
    const int order = compareBeforeNames(a, b);
    return order != 0 ? order : QVCompareNames(a.nameView(), b.nameView());
}

QVScanNodeList QVScanNodeFilterEmptyAggregates(const QVScanNodeList &nodes)
{
    QVScanNodeList kept;
    kept.reserve(nodes.size());
    for (const QVScanNodePtr &node : nodes)
        if (node && !(node->isAggregate() && node->size() == 0))
            kept.push_back(node);
    return kept;
}

// Orders siblings as QVScanNodeCompare() does. `namesByTable`: the name
// collator's table orders every one of their names, found once for the
// whole folder rather than for both names at each of the sort's
// comparisons.
static bool siblingBefore(const QVScanNode &a, const QVScanNode &b, bool namesByTable)
{
    const int order = compareBeforeNames(a, b);
    if (order != 0)
        return order < 0;
    if (namesByTable)
        return QVCompareNamesGivenTable(a.nameView(), true, b.nameView(), true) < 0;
    return QVCompareNames(a.nameView(), b.nameView()) < 0;
}

// Large folders (a million files in one) are sorted on several threads.
void QVScanNodeSortSiblings(std::vector<QVScanNode *> &nodes)
{
    static const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
    const bool namesByTable = std::all_of(nodes.begin(), nodes.end(), [](const QVScanNode *node) {
        return QVNameOrderedByTable(node->nameView());
    });
    const auto before = [namesByTable](const QVScanNode *a, const QVScanNode *b) {
        return siblingBefore(*a, *b, namesByTable);
    };
    // A list in order already (as a scan database often gives it) stays.
    if (!std::is_sorted(nodes.begin(), nodes.end(), before))
        QVParallelSort(nodes.begin(), nodes.end(), before, threads);
}

static void dropEmptyAggregates(std::vector<QVScanNode *> &nodes)
{
    std::erase_if(nodes, [](const QVScanNode *node) { return !node || (node->isAggregate() && node->size() == 0); });
}

// The nodes of the tree at `root` that store children, in pre-order (a
// pending loader is never run).
static std::vector<QVScanNode *> nodesWithChildren(QVScanNode &root)
{
    std::vector<QVScanNode *> nodes;
    std::vector<QVScanNode *> stack{&root};
    while (!stack.empty()) {
        QVScanNode *node = stack.back();
        stack.pop_back();
        const QVScanNodeSpan children = node->storedChildren();
        if (children.empty())
            continue;
        nodes.push_back(node);
        for (auto child = children.end(); child != children.begin();) {
            --child;
            if (*child && !(*child)->storedChildren().empty())
                stack.push_back(*child);
        }
    }
    return nodes;
}

bool QVScanNode::sortRecursively(const std::function<bool()> &shouldCancel)
{
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };
    if (cancelled())
        return false;
    // Each node orders its own list and adopts what it holds, independently
    // of every other: a large tree is shared out between threads in runs of
    // nodes holding about `childrenPerRun` children.
    constexpr size_t childrenPerRun = 4096;
    const std::vector<QVScanNode *> nodes = nodesWithChildren(*this);
    std::vector<size_t> runStarts{0};
    for (size_t i = 0, held = 0; i < nodes.size(); ++i) {
        held += nodes[i]->storedChildren().size();
        if (held >= childrenPerRun && i + 1 < nodes.size()) {
            runStarts.push_back(i + 1);
            held = 0;
        }
    }
    runStarts.push_back(nodes.size());
    std::atomic<bool> stopped{false};
    static const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
    QVParallelFor::run(runStarts.size() - 1, threads, [&](size_t run) {
        for (size_t i = runStarts[run]; i < runStarts[run + 1]; ++i) {
            if (stopped.load(std::memory_order_relaxed) || cancelled()
                || !nodes[i]->sortAndGroupChildren(cancelled)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return !stopped.load();
}

bool QVScanNode::sortAndGroupChildren(const std::function<bool()> &cancelled)
{
    const QVScanNodeSpan stored = storedChildren();
    if (stored.empty())
        return true;
    if (cancelled())
        return false;
    return finishChildren(std::vector<QVScanNode *>(stored.begin(), stored.end()), cancelled);
}

// Orders the children and groups the small ones into "smaller objects…",
// then publishes them. Returns false when `cancelled` answered true.
bool QVScanNode::finishChildren(std::vector<QVScanNode *> children, const std::function<bool()> &cancelled)
{
    bool completed = true;
    dropEmptyAggregates(children);
    if (cancelled()) {
        completed = false;
    } else {
        QVScanNodeSortSiblings(children);
        const uint64_t ownSize = size();
        if (!isAggregate() && ownSize != 0 && children.size() >= 9) {
            const double factor = isVolumeRoot() ? 0.0005 : 0.005;
            const auto threshold = static_cast<uint64_t>(static_cast<double>(ownSize) * factor);
            size_t candidates = 0;
            uint64_t groupSize = 0;
            for (const QVScanNode *child : children) {
                if (!staysVisible(*child, threshold)) {
                    ++candidates;
                    groupSize += child->size();
                }
            }
            // A group of nothing would be dropped again: the children stay.
            if (cancelled())
                completed = false;
            else if (candidates >= 2 && groupSize != 0)
                groupCandidates(children, threshold, candidates, groupSize);
        }
    }
    Array *array = makeArray(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->parent_ = this;
        array->items()[i] = children[i];
    }
    array->count.store(uint32_t(children.size()), std::memory_order_relaxed);
    publishChildren(array);
    return completed;
}

bool QVScanNode::staysVisible(const QVScanNode &child, uint64_t threshold) const
{
    return child.size() > threshold || child.isAPFSClone()
        || (isVolumeRoot() && QVIsVolumeRootVisibleName(child.nameView()));
}

// Moves the `count` children that do not stay visible into a new group of
// `groupSize` bytes, in their order; the children become the visible ones
// and the group, in order. A group carries this node's URL without storing
// it.
void QVScanNode::groupCandidates(std::vector<QVScanNode *> &children, uint64_t threshold, size_t count,
                                 uint64_t groupSize)
{
    QVScanNode *group = make(tree(), QVSmallerObjectsName, true, true);
    group->setFlag(FolderURL, true);
    group->setAggregate(true);
    group->setSize(groupSize);
    group->parent_ = this;
    Array *grouped = makeArray(count);
    uint32_t groupedCount = 0;
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        QVScanNode *child = children[i];
        if (staysVisible(*child, threshold)) {
            children[kept++] = child;
        } else {
            child->parent_ = group;
            grouped->items()[groupedCount++] = child;
        }
    }
    grouped->count.store(groupedCount, std::memory_order_relaxed);
    group->publishChildren(grouped);
    children.resize(kept);
    children.push_back(group);
    QVScanNodeSortSiblings(children);
}

// One frame per level, so counting a folder of a million files does not
// itself take memory in proportion to it.
uint64_t QVScanNodeCountStored(const QVScanNode &root)
{
    uint64_t count = 1;
    std::vector<std::pair<QVScanNodeSpan, size_t>> stack{{root.storedChildren(), 0}};
    while (!stack.empty()) {
        auto &[children, next] = stack.back();
        if (next == children.size()) {
            stack.pop_back();
            continue;
        }
        const QVScanNode *child = children[next++];
        if (!child)
            continue;
        ++count;
        stack.emplace_back(child->storedChildren(), 0);
    }
    return count;
}
