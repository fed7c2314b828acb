#include "engine/QVScanTree.h"

#include "engine/QVHardLinkNames.h"

#include "platform/QVDispatch.h"

#include <QCoreApplication>
#include <QThread>

// Defined with the node, whose optional fields it holds.
void QVDestroyScanNodeExtra(QVScanNodeExtra *extra);

namespace {
std::atomic<uint64_t> liveTrees{0};
} // namespace

QVScanTree::QVScanTree() : arena_(this)
{
    liveTrees.fetch_add(1, std::memory_order_relaxed);
}

QVScanTree::~QVScanTree()
{
    for (QVScanNodeExtra *extra : extras_)
        QVDestroyScanNodeExtra(extra);
    liveTrees.fetch_sub(1, std::memory_order_relaxed);
    for (QVScanTree *adopter : adoptedBy_)
        adopter->letGo();
}

QVScanTree *QVScanTree::make()
{
    return new QVScanTree;
}

uint64_t QVScanTree::liveCount()
{
    return liveTrees.load(std::memory_order_relaxed);
}

// Freeing a large tree takes tens of milliseconds: never on the main
// thread while the application runs: the release pool frees it. Once the application object is going
// (its pending callbacks are dropped then, and the program has waited for
// its pools), nothing may run on the pools: the tree goes here.
void QVScanTree::free(QVScanTree *tree)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && !QCoreApplication::closingDown() && QThread::currentThread() == app->thread()) {
        QVDispatchRelease([tree] { delete tree; });
        return;
    }
    delete tree;
}

std::shared_ptr<QVScanStore> QVScanTree::store() const
{
    std::lock_guard guard(mutex_);
    return store_;
}

void QVScanTree::setStore(std::shared_ptr<QVScanStore> store)
{
    std::lock_guard guard(mutex_);
    store_ = std::move(store);
}

std::shared_ptr<const QVHardLinkNames> QVScanTree::hardLinkNames() const
{
    std::lock_guard guard(mutex_);
    return hardLinkNames_;
}

void QVScanTree::setHardLinkNames(std::shared_ptr<const QVHardLinkNames> names)
{
    std::lock_guard guard(mutex_);
    hardLinkNames_ = std::move(names);
}

QVScanFacts QVScanTree::facts() const
{
    std::lock_guard guard(mutex_);
    return facts_;
}

void QVScanTree::keepUntilFreed(QVScanNodeExtra *extra)
{
    std::lock_guard guard(mutex_);
    extras_.push_back(extra);
}

void QVScanTree::adopt(QVScanTree *other)
{
    if (!other || other == this)
        return;
    arena_.adopt(other->arena_);
    {
        std::scoped_lock guard(mutex_, other->mutex_);
        extras_.insert(extras_.end(), other->extras_.begin(), other->extras_.end());
        other->extras_.clear();
    }
    // The holds of its nodes come here; those of QVScanTreeRef stay on
    // `other`, which then holds this tree once for them.
    const uint64_t refs = other->refs_.load(std::memory_order_acquire);
    const uint64_t holds = other->holds_.exchange(refs, std::memory_order_acq_rel);
    holds_.fetch_add(holds - refs + (refs ? 1 : 0), std::memory_order_acq_rel);
    if (refs) {
        other->adoptedBy_.push_back(this);
        return;
    }
    delete other;
}
