#include "engine/QVVolumePresentation.h"

#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <fcntl.h>

#include <algorithm>
#include <set>

namespace {

// A new node of the same tree standing where `node` stands: same URL,
// name, flags and facts, without children.
QVScanNodePtr copyWithoutChildren(const QVScanNode &node)
{
    QVScanNodePtr copy = QVScanNode::create(node.tree(), node.url(), node.isDirectory());
    copy->setName(node.nameView());
    copy->setSize(node.size());
    copy->setPackage(node.isPackage());
    copy->setAggregate(node.isAggregate());
    copy->setVolumeRoot(node.isVolumeRoot());
    copy->setVirtualNode(node.isVirtualNode());
    copy->setAPFSClone(node.isAPFSClone());
    copy->setCloneAllocationElsewhere(node.cloneAllocationElsewhere());
    if (node.cloneSharedSize() != 0)
        copy->setCloneSharedSize(node.cloneSharedSize());
    copy->setModificationDate(node.modificationDate());
    return copy;
}

// The root's copy stands for the same row; what is known of the scan as
// a whole it shares with the root, on their tree.
QVScanNodePtr copyOfRoot(const QVScanNode &root)
{
    QVScanNodePtr copy = copyWithoutChildren(root);
    copy->setDatabaseNodeID(root.databaseNodeID());
    return copy;
}

uint64_t sizeSum(const QVScanNodeList &nodes)
{
    uint64_t sum = 0;
    for (const QVScanNodePtr &node : nodes)
        sum += node->size();
    return sum;
}

} // namespace

bool QVVolumePresentation::directoryExists(const std::string &path)
{
    QVFileFacts facts;
    return QVReadFileFacts(AT_FDCWD, path.c_str(), facts) == 0 && facts.isDirectory();
}

QVVolumePresentation::QVVolumePresentation(QVScanNodePtr scannedRoot, DirectoryProbe probe)
    : scannedRoot_(std::move(scannedRoot)), root_(scannedRoot_)
{
    if (scannedRoot_ && scannedRoot_->isVolumeRoot())
        presentVolume(probe);
}

QVScanNode *QVVolumePresentation::parentOf(const QVScanNode &node) const
{
    if (&node == root_.get())
        return nullptr;
    const auto shown = shownParents_.find(&node);
    return shown != shownParents_.end() ? shown->second : node.parent();
}

void QVVolumePresentation::presentVolume(const DirectoryProbe &probe)
{
    root_ = copyOfRoot(*scannedRoot_);
    QVScanNodeList promoted;
    QVScanNodeList entries = rootLevelWithPromotedNames(promoted);
    entries.insert(entries.end(), promoted.begin(), promoted.end());
    if (QVStandardizePath(root_->url()) == "/")
        addMissingVisibleFolders(entries, probe);
    accountHiddenSpace(entries);
    std::sort(entries.begin(), entries.end(),
              [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return QVScanNodeCompare(*a, *b) < 0; });
    placeUnder(root_.get(), entries);
    root_->setChildren(std::move(entries));
}

// The root's children, with every visible name taken out of the groups
// into `promoted`. Only a group that loses a child is replaced (by a copy
// holding the rest, its size their sum, dropped when nothing is left); any
// other group, a childless one included, is kept as it is.
QVScanNodeList QVVolumePresentation::rootLevelWithPromotedNames(QVScanNodeList &promoted)
{
    QVScanNodeList entries;
    for (const QVScanNodePtr &child : scannedRoot_->children()) {
        if (!child->isAggregate()) {
            entries.push_back(child);
            continue;
        }
        QVScanNodeList remaining;
        bool promotedAny = false;
        for (const QVScanNodePtr &grandchild : child->children()) {
            const bool visible = QVIsVolumeRootVisibleName(grandchild->nameView());
            (visible ? promoted : remaining).push_back(grandchild);
            promotedAny = promotedAny || visible;
        }
        if (!promotedAny) {
            entries.push_back(child);
            continue;
        }
        if (remaining.empty())
            continue;
        QVScanNodePtr group = copyWithoutChildren(*child);
        group->setParent(root_.get());
        group->setSize(sizeSum(remaining));
        placeUnder(group.get(), remaining);
        group->setChildren(std::move(remaining));
        entries.push_back(std::move(group));
    }
    return entries;
}

// At "/", a visible name the scan did not list (excluded, or on another
// mount) that exists on disk is shown as an empty folder.
void QVVolumePresentation::addMissingVisibleFolders(QVScanNodeList &entries, const DirectoryProbe &probe) const
{
    std::set<std::string, std::less<>> listed;
    for (const QVScanNodePtr &entry : entries)
        if (!entry->nameView().empty())
            listed.insert(entry->name());
    for (std::string_view name : QVVolumeRootVisibleNames) {
        if (listed.count(name))
            continue;
        const std::string path = "/" + std::string(name);
        if (probe && probe(path)) {
            QVScanNodePtr folder = QVScanNode::create(root_->tree(), path, true);
            folder->setParent(root_.get());
            entries.push_back(std::move(folder));
        }
    }
}

// Used space = capacity − free when the stored capacity is above the free
// space; the part of it the scan did not count becomes one new "hidden
// space…" node. Only a synthetic node is taken for an earlier one: a real
// item may have any name. Without usable figures the root keeps the size
// the scan counted and shows no hidden space.
//
// The scan decided whether the volume's figures describe what it walked:
// a mount of a whole file system stands for the used space (its stored
// size is the used space, or it holds the hidden space the scan found),
// while a mount of part of one (a bind mount of a folder, a subvolume
// mounted on its own) keeps the total it walked, since the rest of the
// used space lies outside the mount. The presentation follows that.
void QVVolumePresentation::accountHiddenSpace(QVScanNodeList &entries)
{
    uint64_t earlierHidden = 0;
    const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                   [](const QVScanNodePtr &entry) { return entry->isVirtualNode(); });
    const bool heldHiddenSpace = last != entries.rend();
    if (heldHiddenSpace) {
        earlierHidden = (*last)->size();
        entries.erase(std::next(last).base());
    }
    uint64_t counted = 0;
    for (const QVScanNodePtr &entry : entries)
        if (!entry->isVirtualNode())
            counted += entry->size();
    // The root folder's own blocks are counted space too, though no child
    // holds them: beside the hidden space it found, the scan counted the
    // rest of its size.
    const uint64_t scanned = scannedRoot_->size();
    if (heldHiddenSpace && scanned > earlierHidden)
        counted = std::max(counted, scanned - earlierHidden);

    const uint64_t capacity = root_->volumeCapacity();
    const uint64_t free = root_->volumeFreeSpace();
    if (capacity == 0 || capacity <= free) {
        root_->setSize(scanned > earlierHidden ? scanned - earlierHidden : 0);
        return;
    }
    const uint64_t used = capacity - free;
    if (!heldHiddenSpace && scanned != used) {
        root_->setSize(scanned);
        return;
    }
    if (used > counted) {
        QVScanNodePtr hidden = QVScanNode::create(root_->tree(), root_->url(), false);
        hidden->setName(QVHiddenSpaceName);
        hidden->setVirtualNode(true);
        hidden->setSize(used - counted);
        hidden->setParent(root_.get());
        entries.push_back(std::move(hidden));
    }
    root_->setSize(used);
}

// Shared nodes keep their stored parent (the scanned tree must not
// change); where they are shown is remembered for parentOf().
void QVVolumePresentation::placeUnder(QVScanNode *parent, const QVScanNodeList &children)
{
    for (const QVScanNodePtr &child : children)
        shownParents_[child.get()] = parent;
}
