#include "engine/QVScanNode.h"

#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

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
    : name_(makeBytes(name))
{
    setFlag(Directory, directory);
}

QVScanNode::QVScanNode(InlineNameTag, std::string_view name, bool directory)
{
    name_ = reinterpret_cast<char *>(this + 1);
    const uint32_t length = uint32_t(name.size());
    std::memcpy(name_, &length, sizeof length);
    if (!name.empty())
        std::memcpy(name_ + sizeof length, name.data(), name.size());
    setFlag(Directory, directory);
    setFlag(InlineName, true);
}

QVScanNode::~QVScanNode()
{
    if (!flag(InlineName))
        std::free(name_);
    std::free(url_);
}

void *QVScanNode::operator new(size_t size)
{
    return ::operator new(size);
}

void *QVScanNode::operator new(size_t size, size_t trailingBytes)
{
    return ::operator new(size + trailingBytes);
}

void QVScanNode::operator delete(void *pointer)
{
    ::operator delete(pointer);
}

void QVScanNode::operator delete(void *pointer, size_t)
{
    ::operator delete(pointer);
}

QVScanNodePtr QVScanNode::create(std::string_view url, bool directory)
{
    std::string name = QVLastPathComponent(url);
    if (name.empty())
        name = std::string(url);
    auto *node = new QVScanNode(name, directory);
    node->url_ = makeBytes(url);
    return QVScanNodePtr(node);
}

QVScanNodePtr QVScanNode::createNamed(std::string_view name, bool directory)
{
    auto *node = new (sizeof(uint32_t) + name.size()) QVScanNode(InlineNameTag(), name, directory);
    node->setFlag(DerivedURL, true);
    return QVScanNodePtr(node);
}

std::string_view QVScanNode::nameView() const
{
    return viewBytes(name_);
}

void QVScanNode::setName(std::string_view name)
{
    // A derived URL follows the name: keep the location where it is.
    if (flag(DerivedURL))
        setURL(url());
    replaceName(name);
}

void QVScanNode::replaceName(std::string_view name)
{
    if (flag(InlineName)) {
        name_ = makeBytes(name);
        setFlag(InlineName, false);
        return;
    }
    replaceBytes(name_, name);
}

std::string QVScanNode::url() const
{
    if (!flag(DerivedURL))
        return std::string(viewBytes(url_));
    // Collect the names up to the first ancestor with a stored URL.
    std::vector<std::string_view> names;
    const QVScanNode *node = this;
    while (node && node->flag(DerivedURL)) {
        names.push_back(node->nameView());
        node = node->parent_;
    }
    std::string result = node ? std::string(viewBytes(node->url_)) : std::string();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (result.empty() || result.back() != '/')
            result.push_back('/');
        result.append(*it);
    }
    return result;
}

void QVScanNode::setURL(std::string_view url)
{
    replaceBytes(url_, url);
    setFlag(DerivedURL, false);
}

QVScanNode::Extra &QVScanNode::extra()
{
    if (!extra_)
        extra_ = std::make_unique<Extra>();
    return *extra_;
}

uint64_t QVScanNode::cloneSharedSize() const { return extra_ ? extra_->cloneSharedSize : 0; }
void QVScanNode::setCloneSharedSize(uint64_t size)
{
    if (size || extra_)
        extra().cloneSharedSize = size;
}
uint64_t QVScanNode::volumeCapacity() const { return extra_ ? extra_->volumeCapacity : 0; }
void QVScanNode::setVolumeCapacity(uint64_t value) { extra().volumeCapacity = value; }
uint64_t QVScanNode::volumeFreeSpace() const { return extra_ ? extra_->volumeFreeSpace : 0; }
void QVScanNode::setVolumeFreeSpace(uint64_t value) { extra().volumeFreeSpace = value; }
uint64_t QVScanNode::volumeAvailableSpace() const { return extra_ ? extra_->volumeAvailableSpace : 0; }
void QVScanNode::setVolumeAvailableSpace(uint64_t value) { extra().volumeAvailableSpace = value; }
uint64_t QVScanNode::sourceFingerprint() const { return extra_ ? extra_->sourceFingerprint : 0; }
void QVScanNode::setSourceFingerprint(uint64_t value) { extra().sourceFingerprint = value; }
uint64_t QVScanNode::sourceItemCount() const { return extra_ ? extra_->sourceItemCount : 0; }
void QVScanNode::setSourceItemCount(uint64_t value) { extra().sourceItemCount = value; }
std::optional<double> QVScanNode::scanDate() const { return extra_ ? extra_->scanDate : std::nullopt; }
void QVScanNode::setScanDate(std::optional<double> date) { extra().scanDate = date; }
std::vector<QVScanIssue> QVScanNode::scanIssues() const
{
    return extra_ ? extra_->scanIssues : std::vector<QVScanIssue>();
}
void QVScanNode::setScanIssues(std::vector<QVScanIssue> issues) { extra().scanIssues = std::move(issues); }
std::shared_ptr<QVScanStore> QVScanNode::scanStore() const { return extra_ ? extra_->scanStore : nullptr; }
void QVScanNode::setScanStore(std::shared_ptr<QVScanStore> store)
{
    if (store || extra_)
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
    return extra_ ? extra_->loader.get() : nullptr;
}

int64_t QVScanNode::databaseNodeID() const
{
    return extra_ ? extra_->databaseNodeID : 0;
}

void QVScanNode::setDatabaseNodeID(int64_t id)
{
    if (id || extra_)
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
    children_.swap(loaded);
    unlockChildren();
    loader->loaded.store(true, std::memory_order_release);
    // `loaded` now holds whatever was stored before (nothing); released here.
}

QVScanNodeList QVScanNode::children() const
{
    runPendingLoader();
    lockChildren();
    QVScanNodeList copy = children_;
    unlockChildren();
    return copy;
}

size_t QVScanNode::childCount() const
{
    runPendingLoader();
    lockChildren();
    const size_t count = children_.size();
    unlockChildren();
    return count;
}

void QVScanNode::setChildren(QVScanNodeList children)
{
    std::unique_lock<std::recursive_mutex> guard;
    if (Loader *loader = this->loader()) {
        guard = std::unique_lock(loader->mutex);
        loader->load = nullptr;
        loader->loaded.store(true, std::memory_order_release);
    }
    lockChildren();
    children_.swap(children);
    unlockChildren();
    // The old children are released here, outside the spin lock.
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
    children_.swap(old);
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
    lockChildren();
    children_.push_back(std::move(child));
    unlockChildren();
}

void QVScanNode::reserveChildren(size_t count)
{
    lockChildren();
    children_.reserve(count);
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
// URL through its ancestors before it is cut loose.
void QVScanNode::destroyTree(QVScanNode *top)
{
    struct Frame {
        QVScanNode *node;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({top, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        QVScanNode *node = frame.node;
        if (frame.next < node->children_.size()) {
            QVScanNode *child = node->children_[frame.next++].detach();
            if (!child)
                continue;
            if (child->refs_.load(std::memory_order_acquire) > 1) {
                // Held elsewhere: keep its location, drop the weak link.
                if (child->parent_ == node) {
                    if (child->flag(DerivedURL))
                        child->setURL(child->url());
                    child->parent_ = nullptr;
                }
            }
            if (child->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                stack.push_back({child, 0});
            continue;
        }
        stack.pop_back();
        node->children_.clear();
        delete node;
    }
}

int QVScanNodeCompare(const QVScanNode &a, const QVScanNode &b)
{
    if (a.isVirtualNode() != b.isVirtualNode())
        return a.isVirtualNode() ? 1 : -1;
    if (a.isAggregate() != b.isAggregate())
        return a.isAggregate() ? 1 : -1;
    if (a.size() != b.size())
        return a.size() > b.size() ? -1 : 1;
    return QVCompareNames(a.nameView(), b.nameView());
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

namespace {

// The path of the node a pre-order walk is at, built from its parent's as
// the walk goes down instead of climbing to the root for every node that
// needs it. The bytes of the folders being walked lie one after another in
// `bytes`: each frame is the part of it that is the path of one node.
class SortPaths {
public:
    // `node` is visited next; its parent was entered before it (or it is
    // the first node).
    void enter(const QVScanNode *node)
    {
        while (!frames_.empty() && frames_.back().node != node->parent())
            frames_.pop_back();
        if (frames_.empty() || !node->hasDerivedURL()) {
            // A node with a location of its own (the first one, a group):
            // its URL as it says, after the bytes still in use.
            const size_t start = frames_.empty() ? 0 : frames_.back().start + frames_.back().length;
            bytes_.resize(start);
            bytes_.append(node->url());
            frames_.push_back({node, start, bytes_.size() - start});
            return;
        }
        const Frame &parent = frames_.back();
        bytes_.resize(parent.start + parent.length);
        if (parent.length == 0 || bytes_.back() != '/')
            bytes_.push_back('/');
        bytes_.append(node->nameView());
        frames_.push_back({node, parent.start, bytes_.size() - parent.start});
    }
    // The path of the node entered last.
    std::string_view current() const
    {
        return std::string_view(bytes_).substr(frames_.back().start, frames_.back().length);
    }

private:
    struct Frame {
        const QVScanNode *node;
        size_t start;
        size_t length;
    };
    std::vector<Frame> frames_;
    std::string bytes_;
};

} // namespace

static void sortSiblings(QVScanNodeList &nodes)
{
    std::sort(nodes.begin(), nodes.end(), [](const QVScanNodePtr &a, const QVScanNodePtr &b) {
        return QVScanNodeCompare(*a, *b) < 0;
    });
}

static void dropEmptyAggregates(QVScanNodeList &nodes)
{
    std::erase_if(nodes, [](const QVScanNodePtr &node) {
        return !node || (node->isAggregate() && node->size() == 0);
    });
}

bool QVScanNode::sortRecursively(const std::function<bool()> &shouldCancel)
{
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };
    if (cancelled())
        return false;
    // Pre-order over the stored children; a pending loader is never run.
    std::vector<QVScanNode *> stack{this};
    SortPaths paths;
    while (!stack.empty()) {
        QVScanNode *node = stack.back();
        stack.pop_back();
        paths.enter(node);
        dropEmptyAggregates(node->children_);
        sortSiblings(node->children_);

        // Group small siblings into "smaller objects…".
        if (!node->isAggregate() && node->size_ != 0 && node->children_.size() >= 9) {
            const double factor = node->isVolumeRoot() ? 0.0005 : 0.005;
            const auto threshold = static_cast<uint64_t>(static_cast<double>(node->size_) * factor);
            QVScanNodeList visible;
            QVScanNodeList candidates;
            for (const QVScanNodePtr &child : node->children_) {
                if (cancelled())
                    return false;
                const bool keep = child->size_ > threshold || child->isAPFSClone()
                    || (node->isVolumeRoot() && QVIsVolumeRootVisibleName(child->nameView()));
                (keep ? visible : candidates).push_back(child);
            }
            if (candidates.size() >= 2) {
                QVScanNodePtr group = QVScanNode::create(paths.current(), true);
                group->setName(QVSmallerObjectsName);
                group->setAggregate(true);
                uint64_t groupSize = 0;
                for (const QVScanNodePtr &candidate : candidates) {
                    candidate->parent_ = group.get();
                    groupSize += candidate->size_;
                }
                group->size_ = groupSize;
                group->children_ = std::move(candidates);
                if (groupSize != 0) {
                    visible.push_back(group);
                    sortSiblings(visible);
                    node->children_ = std::move(visible);
                } else {
                    // Nothing to group after all: the candidates go back.
                    for (const QVScanNodePtr &candidate : group->children_)
                        candidate->parent_ = node;
                }
            }
        }
        node->children_.shrink_to_fit();

        for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) {
            if (cancelled())
                return false;
            (*it)->parent_ = node;
            stack.push_back(it->get());
        }
    }
    return true;
}

uint64_t QVScanNodeCountStored(const QVScanNode &root)
{
    uint64_t count = 0;
    std::vector<const QVScanNode *> stack{&root};
    while (!stack.empty()) {
        const QVScanNode *node = stack.back();
        stack.pop_back();
        ++count;
        for (const QVScanNodePtr &child : node->storedChildren())
            if (child)
                stack.push_back(child.get());
    }
    return count;
}
