#include "engine/QVScanNode.h"

#include "engine/QVScanNodeAllocator.h"
#include "engine/QVScanTreeHandBack.h"

#include "platform/QVNameCollator.h"
#include "platform/QVParallelSort.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <QThread>

#include <atomic>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <thread>

// The lazy loader and the lock that makes it run once.
struct QVScanNode::Loader {
    std::recursive_mutex mutex;
    QVScanNodeLoader load;
    std::atomic<bool> loaded{true};
};

// Fields most nodes never use, allocated on first write. Nodes read from a
// scan database always have one (they hold their store), so their row id
// and loader live here too and walked nodes stay small.
struct QVScanNode::Extra {
    uint64_t cloneSharedSize = 0;
    uint64_t volumeCapacity = 0;
    uint64_t volumeFreeSpace = 0;
    uint64_t volumeAvailableSpace = 0;
    uint64_t sourceFingerprint = 0;
    uint64_t sourceItemCount = 0;
    std::optional<double> scanDate;
    std::vector<QVScanIssue> scanIssues;
    std::shared_ptr<QVScanStore> scanStore;
    int64_t databaseNodeID = 0;
    std::unique_ptr<Loader> loader;
};

// What a plain file node made by the walk never needs.
struct QVScanNode::Side {
    QVScanNodeList children;
    char *name = nullptr; // length-prefixed bytes, when not inline
    char *url = nullptr;  // length-prefixed bytes; null when derived
    std::unique_ptr<Extra> extra;
    QVFileIdentity identity; // when the node's HasIdentity flag is set

    ~Side()
    {
        std::free(name);
        std::free(url);
    }
    // Every folder has one: they share the nodes' slabs.
    static void *operator new(size_t size)
    {
        static_assert(sizeof(Side) <= QVScanNodeAllocator::largestBlock);
        return QVScanNodeAllocator::allocate(size);
    }
    static void operator delete(void *pointer) { QVScanNodeAllocator::deallocate(pointer); }
};

static_assert(sizeof(QVScanNode) <= 40, "walked nodes are counted in millions");
static_assert(sizeof(QVScanNode) + 255 <= QVScanNodeAllocator::largestBlock, "every node has a slot size");

namespace {

// Length-prefixed byte strings: one pointer in the node, one allocation.
char *makeBytes(std::string_view bytes)
{
    auto *buffer = static_cast<char *>(std::malloc(sizeof(uint32_t) + bytes.size()));
    if (!buffer)
        throw std::bad_alloc();
    const uint32_t length = uint32_t(bytes.size());
    std::memcpy(buffer, &length, sizeof length);
    if (!bytes.empty())
        std::memcpy(buffer + sizeof length, bytes.data(), bytes.size());
    return buffer;
}

std::string_view viewBytes(const char *buffer)
{
    if (!buffer)
        return {};
    uint32_t length = 0;
    std::memcpy(&length, buffer, sizeof length);
    return std::string_view(buffer + sizeof length, length);
}

void replaceBytes(char *&buffer, std::string_view bytes)
{
    char *fresh = makeBytes(bytes);
    std::free(buffer);
    buffer = fresh;
}

} // namespace

QVScanNode::QVScanNode(std::string_view name, bool directory)
{
    side().name = makeBytes(name);
    setFlag(Directory, directory);
}

QVScanNode::QVScanNode(InlineNameTag, std::string_view name, bool directory)
    : inlineNameLength_(uint8_t(name.size()))
{
    if (!name.empty())
        std::memcpy(reinterpret_cast<char *>(this + 1), name.data(), name.size());
    setFlag(Directory, directory);
    setFlag(InlineName, true);
}

QVScanNode::~QVScanNode() = default;

void *QVScanNode::operator new(size_t size)
{
    return QVScanNodeAllocator::allocate(size);
}

void *QVScanNode::operator new(size_t size, size_t trailingBytes)
{
    return QVScanNodeAllocator::allocate(size + trailingBytes);
}

void QVScanNode::operator delete(void *pointer)
{
    QVScanNodeAllocator::deallocate(pointer);
}

void QVScanNode::operator delete(void *pointer, size_t)
{
    QVScanNodeAllocator::deallocate(pointer);
}

QVScanNodePtr QVScanNode::create(std::string_view url, bool directory)
{
    std::string name = QVLastPathComponent(url);
    if (name.empty())
        name = std::string(url);
    auto *node = new QVScanNode(name, directory);
    node->side_->url = makeBytes(url);
    return QVScanNodePtr(node);
}

QVScanNodePtr QVScanNode::createNamed(std::string_view name, bool directory)
{
    constexpr size_t longestInlineName = 255;
    QVScanNode *node = name.size() <= longestInlineName
        ? new (name.size()) QVScanNode(InlineNameTag(), name, directory)
        : new QVScanNode(name, directory);
    node->setFlag(DerivedURL, true);
    return QVScanNodePtr(node);
}

std::string_view QVScanNode::nameView() const
{
    if (flag(InlineName))
        return std::string_view(reinterpret_cast<const char *>(this + 1), inlineNameLength_);
    return viewBytes(side_ ? side_->name : nullptr);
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
    setFlag(InlineName, false);
    replaceBytes(side().name, name);
}

std::string QVScanNode::url() const
{
    if (!flag(DerivedURL) && !flag(FolderURL))
        return std::string(viewBytes(side_ ? side_->url : nullptr));
    // Collect the names up to the first ancestor with a stored URL; a
    // group adds no name of its own.
    std::vector<std::string_view> names;
    const QVScanNode *node = this;
    while (node && (node->flag(DerivedURL) || node->flag(FolderURL))) {
        if (node->flag(DerivedURL))
            names.push_back(node->nameView());
        node = node->parent_;
    }
    std::string result = node && node->side_ ? std::string(viewBytes(node->side_->url)) : std::string();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (result.empty() || result.back() != '/')
            result.push_back('/');
        result.append(*it);
    }
    return result;
}

void QVScanNode::setURL(std::string_view url)
{
    replaceBytes(side().url, url);
    setFlag(DerivedURL, false);
    setFlag(FolderURL, false);
}

// Made under the children lock: readers of the children take it too.
QVScanNode::Side &QVScanNode::side()
{
    if (!side_) {
        lockChildren();
        if (!side_)
            side_ = std::make_unique<Side>();
        unlockChildren();
    }
    return *side_;
}

QVScanNode::Extra &QVScanNode::extra()
{
    Side &record = side();
    if (!record.extra)
        record.extra = std::make_unique<Extra>();
    return *record.extra;
}

const QVScanNode::Extra *QVScanNode::extraIfAny() const
{
    return side_ ? side_->extra.get() : nullptr;
}

QVScanNodeList *QVScanNode::childList() const
{
    return side_ ? &side_->children : nullptr;
}

const QVScanNodeList &QVScanNode::storedChildren() const
{
    static const QVScanNodeList none;
    return side_ ? side_->children : none;
}

uint64_t QVScanNode::cloneSharedSize() const { return extraIfAny() ? extraIfAny()->cloneSharedSize : 0; }
void QVScanNode::setCloneSharedSize(uint64_t size)
{
    if (size || extraIfAny())
        extra().cloneSharedSize = size;
}
uint64_t QVScanNode::volumeCapacity() const { return extraIfAny() ? extraIfAny()->volumeCapacity : 0; }
void QVScanNode::setVolumeCapacity(uint64_t value) { extra().volumeCapacity = value; }
uint64_t QVScanNode::volumeFreeSpace() const { return extraIfAny() ? extraIfAny()->volumeFreeSpace : 0; }
void QVScanNode::setVolumeFreeSpace(uint64_t value) { extra().volumeFreeSpace = value; }
uint64_t QVScanNode::volumeAvailableSpace() const { return extraIfAny() ? extraIfAny()->volumeAvailableSpace : 0; }
void QVScanNode::setVolumeAvailableSpace(uint64_t value) { extra().volumeAvailableSpace = value; }
uint64_t QVScanNode::sourceFingerprint() const { return extraIfAny() ? extraIfAny()->sourceFingerprint : 0; }
void QVScanNode::setSourceFingerprint(uint64_t value) { extra().sourceFingerprint = value; }
uint64_t QVScanNode::sourceItemCount() const { return extraIfAny() ? extraIfAny()->sourceItemCount : 0; }
void QVScanNode::setSourceItemCount(uint64_t value) { extra().sourceItemCount = value; }
std::optional<double> QVScanNode::scanDate() const { return extraIfAny() ? extraIfAny()->scanDate : std::nullopt; }
void QVScanNode::setScanDate(std::optional<double> date) { extra().scanDate = date; }
std::vector<QVScanIssue> QVScanNode::scanIssues() const
{
    return extraIfAny() ? extraIfAny()->scanIssues : std::vector<QVScanIssue>();
}
void QVScanNode::setScanIssues(std::vector<QVScanIssue> issues) { extra().scanIssues = std::move(issues); }
std::shared_ptr<QVScanStore> QVScanNode::scanStore() const { return extraIfAny() ? extraIfAny()->scanStore : nullptr; }
void QVScanNode::setScanStore(std::shared_ptr<QVScanStore> store)
{
    if (store || extraIfAny())
        extra().scanStore = std::move(store);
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
    if (!flag(HasIdentity) || !side_)
        return std::nullopt;
    return side_->identity;
}

void QVScanNode::setIdentity(const QVFileIdentity &identity)
{
    side().identity = identity;
    setFlag(HasIdentity, true);
}

// The children array is guarded by a one-byte spin lock: holders only copy
// or swap the array, never call out while holding it.
void QVScanNode::lockChildren() const
{
    while (childrenSpin_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

void QVScanNode::unlockChildren() const
{
    childrenSpin_.store(false, std::memory_order_release);
}

QVScanNode::Loader *QVScanNode::loader() const
{
    const Extra *extra = extraIfAny();
    return extra ? extra->loader.get() : nullptr;
}

int64_t QVScanNode::databaseNodeID() const
{
    return extraIfAny() ? extraIfAny()->databaseNodeID : 0;
}

void QVScanNode::setDatabaseNodeID(int64_t id)
{
    if (id || extraIfAny())
        extra().databaseNodeID = id;
}

void QVScanNode::runPendingLoader() const
{
    Loader *loader = this->loader();
    if (!loader || loader->loaded.load(std::memory_order_acquire))
        return;
    std::lock_guard guard(loader->mutex);
    if (loader->loaded.load(std::memory_order_relaxed))
        return;
    QVScanNodeLoader load = std::move(loader->load);
    loader->load = nullptr;
    QVScanNodeList loaded = load ? load() : QVScanNodeList();
    auto *self = const_cast<QVScanNode *>(this);
    for (const QVScanNodePtr &child : loaded)
        if (child)
            child->parent_ = self;
    lockChildren();
    side_->children.swap(loaded); // a loader lives in the side record
    unlockChildren();
    loader->loaded.store(true, std::memory_order_release);
    // `loaded` now holds whatever was stored before (nothing); released here.
}

QVScanNodeList QVScanNode::children() const
{
    runPendingLoader();
    lockChildren();
    QVScanNodeList copy = side_ ? side_->children : QVScanNodeList();
    unlockChildren();
    return copy;
}

size_t QVScanNode::childCount() const
{
    runPendingLoader();
    lockChildren();
    const size_t count = side_ ? side_->children.size() : 0;
    unlockChildren();
    return count;
}

void QVScanNode::setChildren(QVScanNodeList children)
{
    // The old children are released here, outside the node's lock.
    exchangeChildren(std::move(children));
}

QVScanNodeList QVScanNode::exchangeChildren(QVScanNodeList children)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (Loader *loader = this->loader()) {
        guard = std::unique_lock(loader->mutex);
        loader->load = nullptr;
        loader->loaded.store(true, std::memory_order_release);
    }
    Side &record = side();
    lockChildren();
    record.children.swap(children);
    unlockChildren();
    return children;
}

void QVScanNode::setLazyChildrenLoader(QVScanNodeLoader loader)
{
    std::unique_ptr<Loader> &slot = extra().loader;
    if (!slot)
        slot = std::make_unique<Loader>();
    Loader *pending = slot.get();
    std::lock_guard guard(pending->mutex);
    QVScanNodeList old;
    lockChildren();
    side_->children.swap(old);
    unlockChildren();
    pending->load = std::move(loader);
    pending->loaded.store(false, std::memory_order_release);
}

bool QVScanNode::childrenLoaded() const
{
    const Loader *pending = loader();
    return !pending || pending->loaded.load(std::memory_order_acquire);
}

void QVScanNode::addChild(QVScanNodePtr child)
{
    if (!child)
        return;
    runPendingLoader();
    child->parent_ = this;
    Side &record = side();
    lockChildren();
    record.children.push_back(std::move(child));
    unlockChildren();
}

void QVScanNode::reserveChildren(size_t count)
{
    if (count == 0)
        return;
    Side &record = side();
    lockChildren();
    record.children.reserve(count);
    unlockChildren();
}

void QVScanNode::release() const
{
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroyTree(const_cast<QVScanNode *>(this));
}

// Destroys a node whose last reference is gone, and every descendant that
// nothing else holds, without recursion. Nodes are freed after their
// children have been handled, so a surviving child can still compute its
// URL through its ancestors before it is cut loose. Under a
// QVScanTreeHandBack, the tree is kept for the scope to decide where it is
// taken apart.
void QVScanNode::destroyTree(QVScanNode *top)
{
    if (QVScanTreeHandBack *handBack = QVScanTreeHandBack::current()) {
        handBack->keep(top);
        return;
    }
    struct Frame {
        QVScanNode *node;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({top, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        QVScanNode *node = frame.node;
        QVScanNodeList *children = node->childList();
        if (children && frame.next < children->size()) {
            QVScanNode *child = (*children)[frame.next++].detach();
            if (!child)
                continue;
            if (child->refs_.load(std::memory_order_acquire) > 1)
                child->cutLooseFrom(node);
            if (child->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                stack.push_back({child, 0});
            continue;
        }
        stack.pop_back();
        if (children)
            children->clear();
        delete node;
    }
}

// A node held elsewhere whose parent goes keeps its location; the link to
// the parent, which holds no reference, goes.
void QVScanNode::cutLooseFrom(const QVScanNode *parent)
{
    if (parent_ != parent)
        return;
    if (flag(DerivedURL) || flag(FolderURL))
        setURL(url());
    parent_ = nullptr;
}

// A node nothing else holds cannot be reached but through its parent: with
// none below this one, nobody else can see the tree being taken apart.
bool QVScanNode::isTreeUniquelyReferenced() const
{
    if (!isUniquelyReferenced())
        return false;
    std::vector<const QVScanNode *> pending{this};
    while (!pending.empty()) {
        const QVScanNodeList *children = pending.back()->childList();
        pending.pop_back();
        if (!children)
            continue;
        for (const QVScanNodePtr &child : *children) {
            if (!child)
                continue;
            if (child->refs_.load(std::memory_order_acquire) > 1)
                return false;
            if (child->childList())
                pending.push_back(child.get());
        }
    }
    return true;
}

void QVScanNode::detachHeldDescendants()
{
    std::vector<QVScanNode *> pending{this};
    while (!pending.empty()) {
        QVScanNode *node = pending.back();
        pending.pop_back();
        QVScanNodeList *children = node->childList();
        if (!children)
            continue;
        for (QVScanNodePtr &child : *children) {
            if (!child)
                continue;
            if (child->refs_.load(std::memory_order_acquire) == 1) {
                if (child->childList())
                    pending.push_back(child.get());
                continue;
            }
            child->cutLooseFrom(node);
            child = nullptr;
        }
    }
}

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
static void sortSiblings(QVScanNodeList &nodes)
{
    static const size_t threads = size_t(std::max(1, QThread::idealThreadCount()));
    const bool namesByTable = std::all_of(nodes.begin(), nodes.end(), [](const QVScanNodePtr &node) {
        return QVNameOrderedByTable(node->nameView());
    });
    QVParallelSort(
        nodes.begin(), nodes.end(),
        [namesByTable](const QVScanNodePtr &a, const QVScanNodePtr &b) { return siblingBefore(*a, *b, namesByTable); },
        threads);
}

static void dropEmptyAggregates(QVScanNodeList &nodes)
{
    std::erase_if(nodes, [](const QVScanNodePtr &node) {
        return !node || (node->isAggregate() && node->size() == 0);
    });
}

// The nodes of the tree at `root` that store children, in pre-order (a
// pending loader is never run).
static std::vector<QVScanNode *> nodesWithChildren(QVScanNode &root, size_t &childCount)
{
    std::vector<QVScanNode *> nodes;
    childCount = 0;
    std::vector<QVScanNode *> stack{&root};
    while (!stack.empty()) {
        QVScanNode *node = stack.back();
        stack.pop_back();
        const QVScanNodeList &children = node->storedChildren();
        if (children.empty())
            continue;
        nodes.push_back(node);
        childCount += children.size();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (*child && !(*child)->storedChildren().empty())
                stack.push_back(child->get());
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
    size_t childCount = 0;
    const std::vector<QVScanNode *> nodes = nodesWithChildren(*this, childCount);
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

// Orders the stored children and groups the small ones into "smaller
// objects…". Returns false when `cancelled` answered true.
bool QVScanNode::sortAndGroupChildren(const std::function<bool()> &cancelled)
{
    QVScanNodeList *children = childList();
    if (!children)
        return true;
    dropEmptyAggregates(*children);
    sortSiblings(*children);
    if (!isAggregate() && size_ != 0 && children->size() >= 9) {
        const double factor = isVolumeRoot() ? 0.0005 : 0.005;
        const auto threshold = static_cast<uint64_t>(static_cast<double>(size_) * factor);
        size_t candidates = 0;
        uint64_t groupSize = 0;
        for (const QVScanNodePtr &child : *children) {
            if (cancelled())
                return false;
            if (!staysVisible(*child, threshold)) {
                ++candidates;
                groupSize += child->size_;
            }
        }
        // A group of nothing would be dropped again: the children stay.
        if (candidates >= 2 && groupSize != 0)
            groupCandidates(*children, threshold, candidates, groupSize);
    }
    for (const QVScanNodePtr &child : *children)
        child->parent_ = this;
    return true;
}

bool QVScanNode::staysVisible(const QVScanNode &child, uint64_t threshold) const
{
    return child.size_ > threshold || child.isAPFSClone()
        || (isVolumeRoot() && QVIsVolumeRootVisibleName(child.nameView()));
}

// Moves the `count` children that do not stay visible into a new group of
// `groupSize` bytes, in their order; the children become the visible ones
// and the group, in order. A group carries this node's URL without storing
// it. The list is compacted where it is, with no new one: on threads that
// sort a large tree at once, every list made anew would add to the memory
// of the whole.
void QVScanNode::groupCandidates(QVScanNodeList &children, uint64_t threshold, size_t count, uint64_t groupSize)
{
    QVScanNodePtr group = createNamed(QVSmallerObjectsName, true);
    group->setFlag(DerivedURL, false);
    group->setFlag(FolderURL, true);
    group->setAggregate(true);
    group->size_ = groupSize;
    group->parent_ = this;
    QVScanNodeList &grouped = group->side().children;
    grouped.reserve(count);
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        QVScanNodePtr &child = children[i];
        if (staysVisible(*child, threshold)) {
            if (kept != i)
                children[kept] = std::move(child);
            ++kept;
        } else {
            child->parent_ = group.get();
            grouped.push_back(std::move(child));
        }
    }
    children.resize(kept);
    children.push_back(std::move(group));
    // The grouped children moved to the group's own list: give back the
    // room they took in this one.
    children.shrink_to_fit();
    sortSiblings(children);
}

void QVScanNode::fitChildren()
{
    if (QVScanNodeList *children = childList())
        children->shrink_to_fit();
}

// One frame per level, so counting a folder of a million files does not
// itself take memory in proportion to it.
uint64_t QVScanNodeCountStored(const QVScanNode &root)
{
    uint64_t count = 1;
    std::vector<std::pair<const QVScanNode *, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        const QVScanNodeList &children = node->storedChildren();
        if (next == children.size()) {
            stack.pop_back();
            continue;
        }
        const QVScanNode *child = children[next++].get();
        if (!child)
            continue;
        ++count;
        stack.emplace_back(child, 0);
    }
    return count;
}
