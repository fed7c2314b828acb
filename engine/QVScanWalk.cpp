#include "engine/QVScanWalk.h"

#include "engine/QVSourceItemHash.h"
#include "platform/QVDispatch.h"
#include "platform/QVError.h"
#include "platform/QVPackage.h"
#include "platform/QVWellKnownNames.h"

#include <algorithm>

namespace {

// The folder that holds `path` ("/" for an entry of "/").
std::string_view folderOf(std::string_view path, std::string_view name)
{
    std::string_view folder = path.substr(0, path.size() - name.size());
    if (folder.size() > 1)
        folder.remove_suffix(1);
    return folder;
}

} // namespace

size_t QVScanWalk::IdentityHash::operator()(const Identity &identity) const noexcept
{
    return std::hash<uint64_t>()(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
}

QVScanWalk::QVScanWalk(QVScanNodePtr root, const QVFileFacts &rootFacts, const QVScanScope &scope,
                       const std::atomic<bool> &cancellationRequested, ProgressReporter progress)
    : root_(std::move(root))
    , tree_(root_->tree())
    , scope_(scope)
    , rootPath_(scope.rootPath())
    , fileSystemDevice_(rootFacts.device())
    , rootBlocks_(rootFacts.isDirectory() ? rootFacts.allocatedBytes : 0)
    , volumeRoot_(root_->isVolumeRoot())
    , cancellationRequested_(cancellationRequested)
    , progress_(std::move(progress))
{
}

bool QVScanWalk::run()
{
    // The root folder's own blocks are part of its size, as every folder's.
    root_->setSize(rootBlocks_);
    countedBytes_ = rootBlocks_;
    levels_.clear();
    levels_.push_back(Level{root_.get(), nullptr, QVSourceItemHashBegin(), {}});
    // Only a file system that can share extents has clones to look for;
    // elsewhere no file's folder needs opening for them.
    sharesExtents_ = cloneInspector_.pathCanShareExtents(rootPath_.c_str(), fileSystemDevice_);
    const QVDirectoryWalker::Dispatch dispatch = readAheadWorkers_ > 0 ? QVDispatchWalk : nullptr;
    // Folders are ordered as they are completed, on the pool, while the
    // walk goes on; the read-ahead's tasks go first.
    QVFinishedFolderSorter sorter(cancellationRequested_, dispatch ? QVDispatchUserInitiatedLast : nullptr);
    sorter_ = &sorter;
    QVDirectoryWalker walker(*this, dispatch, readAheadWorkers_);
    if (dispatch)
        walker.addReadersWhileWaiting(QVDispatchWaitingReader, QVDirectoryWalker::defaultWaitingReaderCount());
    walker.setStopFlag(&cancellationRequested_);
    walker.leaveMountPointsAlone(scope_.mountPointsBelow());
    bool completed = walker.walk(rootPath_);
    closeFoldersDeeperThan(1);
    giveRootItsChildren();
    completed = sorter.finish() && completed;
    sorter_ = nullptr;
    tree_.setHardLinkNames(std::make_shared<const QVHardLinkNames>(std::move(hardLinkNames_)));
    return completed;
}

// The root's list is left unordered: its caller may still add to it.
void QVScanWalk::giveRootItsChildren()
{
    std::vector<QVScanNode *> &children = levels_.front().children;
    root_->reserveChildren(root_->storedChildren().size() + children.size());
    for (QVScanNode *child : children)
        root_->addChild(QVScanNodePtr(child));
    children.clear();
    children.shrink_to_fit();
}

QVDirectoryWalker::Action QVScanWalk::visit(const QVDirectoryWalker::Entry &entry)
{
    if (cancellationRequested_.load(std::memory_order_relaxed))
        return Action::Stop;
    if (scope_.leavesOut(entry)) {
        if (scope_.linkBlocksCount(entry))
            addLinkBlocks(entry);
        return Action::SkipDescendants;
    }
    closeFoldersDeeperThan(entry.depth);
    const QVFileFacts &facts = entry.facts;
    const bool folder = facts.isDirectory();
    const uint64_t pathHash = pathHashOf(entry);
    hashItem(pathHash, facts);
    if (scope_.staysClosed(entry)) {
        // Not entered and given no node, but still an item of the folder.
        countItem(0);
        return Action::SkipDescendants;
    }
    QVScanNode **counted = nullptr;
    if (!folder && isRepeatedHardLink(entry, counted))
        return Action::Continue;

    // A folder starts with its own blocks; its contents join it as they
    // are met, and the whole goes to its parent once it is complete.
    const uint64_t fullSize = facts.allocatedBytes;
    const CloneOutcome clone = accountClone(entry, fullSize);
    const uint64_t size = clone.size;
    Level &level = levels_[entry.depth - 1];
    if (!folder)
        level.folder->setSize(level.folder->size() + size);
    if (!folder && isGroupedSmallFile(entry, clone, size)) {
        if (size != 0)
            addToSmallFiles(level, entry, size);
        countItem(size);
        return Action::Continue;
    }
    QVScanNode *node = makeNode(entry, fullSize, clone);
    if (counted)
        *counted = node;
    level.children.push_back(node);
    countItem(size);
    if (folder)
        levels_.push_back(Level{node, nullptr, pathHash, {}});
    return Action::Continue;
}

QVDirectoryWalker::Action QVScanWalk::failed(std::string_view path, size_t depth, int errorNumber)
{
    (void)depth;
    issues_.add(std::string(path), QVErrnoDescription(errorNumber), rootPath_);
    return cancellationRequested_.load(std::memory_order_relaxed) ? Action::Stop : Action::Continue;
}

// A symbolic link gets no node and is never followed, but the blocks it
// occupies itself (a long target) are space of the folder that holds it.
void QVScanWalk::addLinkBlocks(const QVDirectoryWalker::Entry &entry)
{
    closeFoldersDeeperThan(entry.depth);
    const uint64_t blocks = entry.facts.allocatedBytes;
    QVScanNode *folder = levels_[entry.depth - 1].folder;
    folder->setSize(folder->size() + blocks);
    countedBytes_ += blocks;
}

// The folder just entered learns how many children it may get, and keeps
// its identity as its own listing gives it.
void QVScanWalk::willVisitEntries(size_t depth, size_t count, const QVFileIdentity &folder)
{
    if (depth != levels_.size())
        return;
    levels_.back().children.reserve(count);
    if (folder.inode != 0)
        levels_.back().folder->setIdentity(folder);
}

// The same decisions visit() makes about entering a folder, from the facts
// alone (called by the read-ahead on other threads).
bool QVScanWalk::mayEnter(const QVDirectoryWalker::Entry &entry) const
{
    return scope_.mayEnter(entry);
}

// Folders deeper than `depth` are complete: their sizes go to their
// parents, and their children are ordered.
void QVScanWalk::closeFoldersDeeperThan(size_t depth)
{
    while (levels_.size() > depth) {
        QVScanNode *folder = levels_.back().folder;
        const uint64_t size = folder->size();
        sorter_->add(folder, std::move(levels_.back().children));
        levels_.pop_back();
        QVScanNode *parent = levels_.back().folder;
        parent->setSize(parent->size() + size);
    }
}

// The item hash state after the entry's path relative to the root: its
// folder's state, then "/" and the name (no "/" right below the root "/").
uint64_t QVScanWalk::pathHashOf(const QVDirectoryWalker::Entry &entry) const
{
    if (volumeRoot_)
        return 0;
    uint64_t state = levels_[entry.depth - 1].pathHash;
    if (entry.depth > 1 || rootPath_ != "/")
        state = QVSourceItemHashAppend(state, "/");
    return QVSourceItemHashAppend(state, entry.name);
}

void QVScanWalk::hashItem(uint64_t pathHash, const QVFileFacts &facts)
{
    if (volumeRoot_)
        return;
    fingerprint_ += QVSourceItemHashEnd(pathHash, QVSourceItemFactsOf(facts));
    ++hashedItems_;
}

// A file with several links is counted where the walk meets it first; its
// further names are noted, should that name go.
bool QVScanWalk::isRepeatedHardLink(const QVDirectoryWalker::Entry &entry, QVScanNode **&counted)
{
    const QVFileFacts &facts = entry.facts;
    if (facts.linkCount < 2)
        return false;
    const auto [known, first] = hardLinks_.try_emplace(Identity{facts.device(), facts.inode}, nullptr);
    if (first) {
        counted = &known->second;
        return false;
    }
    if (known->second)
        hardLinkNames_.add(known->second, levels_[entry.depth - 1].folder, std::string(entry.name));
    return true;
}

QVScanWalk::CloneOutcome QVScanWalk::accountClone(const QVDirectoryWalker::Entry &entry, uint64_t size)
{
    CloneOutcome outcome{false, size};
    if (size == 0 || !entry.facts.isRegularFile())
        return outcome;
    // In a folder scan every clone keeps its size, so one shared extent
    // tells enough; on a whole volume every extent is needed. Not the
    // entry's own device: btrfs numbers each subvolume apart, yet a snapshot
    // shares its extents with the subvolume it was taken from.
    const auto reading = volumeRoot_ ? QVCloneInspector::Reading::AllExtents : QVCloneInspector::Reading::UntilShared;
    if (!sharesExtents_
        || !cloneInspector_.read(entry.directoryFd(), entry.name.data(), fileSystemDevice_, cloneFacts_, reading)
        || !cloneFacts_.isClone)
        return outcome;
    outcome.isClone = true;
    if (volumeRoot_)
        outcome.size = std::min(size, bytesFirstCountedHere(cloneFacts_));
    return outcome;
}

// A clone's own extents in full, and the bytes of its shared extents that
// no file met earlier in this walk has counted.
uint64_t QVScanWalk::bytesFirstCountedHere(const QVCloneFacts &facts)
{
    uint64_t bytes = facts.unsharedBytes;
    for (const QVPhysicalExtent &extent : facts.sharedExtents)
        bytes += sharedSpace_.claim(extent.physical, extent.length);
    return bytes;
}

bool QVScanWalk::isGroupedSmallFile(const QVDirectoryWalker::Entry &entry, const CloneOutcome &clone,
                                    uint64_t size) const
{
    return volumeRoot_ && !clone.isClone && size < smallFileLimit && !QVIsDesktopMetadataFileName(entry.name);
}

void QVScanWalk::addToSmallFiles(Level &level, const QVDirectoryWalker::Entry &entry, uint64_t size)
{
    if (!level.smallFiles) {
        QVScanNodePtr group = QVScanNode::create(tree_, folderOf(entry.path, entry.name), true);
        group->setName(QVSmallerObjectsName);
        group->setAggregate(true);
        level.smallFiles = group.get();
        level.children.push_back(group.get());
    }
    level.smallFiles->setSize(level.smallFiles->size() + size);
}

QVScanNode *QVScanWalk::makeNode(const QVDirectoryWalker::Entry &entry, uint64_t fullSize,
                                 const CloneOutcome &clone) const
{
    const bool folder = entry.facts.isDirectory();
    QVScanNode *node = QVScanNode::makeNamed(tree_, entry.name, folder);
    node->setIdentity(entry.facts.identity());
    if (folder && QVIsPackageName(entry.name))
        node->setPackage(true);
    node->setSize(clone.size);
    if (clone.isClone) {
        node->setAPFSClone(true);
        node->setCloneSharedSize(fullSize);
        node->setCloneAllocationElsewhere(clone.size == 0);
    }
    node->setModificationDate(entry.facts.modificationDate);
    return node;
}

void QVScanWalk::countItem(uint64_t size)
{
    countedBytes_ += size;
    ++countedItems_;
    if (progress_ && countedItems_ % progressInterval == 0)
        progress_(countedBytes_, countedItems_);
}
