/*
 * Works out and applies the handover of a hard-linked file's counted size to another of its names
 * when the name the scan counted it at moves away. `plan` checks each linked file against the
 * moved paths and the store. A file whose names the store knows gets a handover to the first
 * remaining name. A file whose names it does not know adds to `keptBytes` per moved path. `within`
 * picks the handovers under given paths, and `applyToTree` adds each handed size to the tree
 * shown, under the new name's folder and up through every folder above it.
 */
#include "cleanup/QVOtherNameHandover.h"

#include "cleanup/QVDeleteQueue.h"
#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Whether the name at `path` is still the file `file` (the same device and
// inode), now, on the disk.
bool stillNames(const std::string &path, const QVCleanupSavings::LinkedFile &file)
{
    QVFileFacts facts;
    // Only a name that is neither a directory nor a symbolic link and has the same device and
    // inode as `file` counts as still naming it; a failed read counts as not.
    return QVReadFileFacts(AT_FDCWD, path.c_str(), facts) == 0 && !facts.isDirectory() && !facts.isSymbolicLink()
        && facts.device() == file.device && facts.inode == file.inode;
}

// The name among `names` (the walk's order) a new scan would count the
// file at: the first that did not move and still holds the file.
std::optional<std::string> nextName(const std::vector<std::string> &names, const QVDeleteQueue::PathSet &gone,
                                    const QVCleanupSavings::LinkedFile &file)
{
    for (const std::string &name : names) {
        // Names under a moved path are skipped before the disk is read, so a moved name never
        // becomes the next one.
        if (!QVDeleteQueue::setRepresents(gone, name) && stillNames(name, file))
            return name;
    }
    return std::nullopt;
}

} // namespace

QVOtherNameHandover::Plan QVOtherNameHandover::plan(const std::vector<QVCleanupSavings::LinkedFile> &linked,
                                                    const std::vector<QVTrashedItem> &moved, QVScanStore &store)
{
    Plan plan;
    std::vector<std::string> gone;
    QVDeleteQueue::PathSet goneSet;
    // Kept twice: the vector gives `keptBytesInside` its order, whose results line up index by
    // index with it, and the set answers membership.
    for (const QVTrashedItem &item : moved) {
        gone.push_back(QVStandardizePath(item.originalPath));
        goneSet.insert(gone.back());
    }
    // The scan counts a file at the name its row stands at.
    const QVCleanupSavings::CountedSize countedSize = [&store](const std::string &path) -> std::optional<uint64_t> {
        // A directory or a path the store lacks gives no size, so a file the scan did not count
        // there is not handed over.
        const QVScanNodePtr node = store.nodeAtPath(path);
        return node && !node->isDirectory() ? std::optional(node->size()) : std::nullopt;
    };
    std::vector<QVCleanupSavings::LinkedFile> keptFiles;
    std::vector<QVCleanupSavings::KeptFile> keptWhereTheyAre;
    for (const QVCleanupSavings::LinkedFile &file : linked) {
        // A file with no kept part once the moved paths are gone needs nothing here.
        std::optional<QVCleanupSavings::KeptFile> kept = QVCleanupSavings::keptWhenGone(file, goneSet);
        if (!kept)
            continue;
        // Counted at a name that stays: nothing changes.
        const auto counted = QVCleanupSavings::countedAt(*kept, countedSize);
        if (!counted)
            continue;
        const std::string countedPath = QVStandardizePath(counted->first);
        const std::optional<std::vector<std::string>> names = store.hardLinkNamesOf(countedPath);
        // When the store knows no other names, the kept bytes are instead counted inside the moved
        // paths below, not handed over.
        if (!names) {
            keptWhereTheyAre.push_back(std::move(*kept));
            continue;
        }
        // Every other name outside the scan: the file leaves its figures.
        if (const std::optional<std::string> next = nextName(*names, goneSet, file))
            plan.handovers.push_back({countedPath, *next, counted->second});
    }
    const std::vector<uint64_t> bytes = QVCleanupSavings::keptBytesInside(gone, keptWhereTheyAre, countedSize);
    for (size_t i = 0; i < gone.size(); ++i) {
        // Only moved paths that keep some bytes get an entry, so a path missing from `keptBytes`
        // kept none.
        if (bytes[i] > 0)
            plan.keptBytes[gone[i]] = bytes[i];
    }
    return plan;
}

std::vector<QVScanStore::NameHandover> QVOtherNameHandover::within(
    const std::vector<QVScanStore::NameHandover> &handovers, const std::vector<std::string> &paths)
{
    QVDeleteQueue::PathSet items(paths.begin(), paths.end());
    std::vector<QVScanStore::NameHandover> found;
    for (const QVScanStore::NameHandover &handover : handovers) {
        // A handover belongs to the given paths when its `from` is one of them or lies under one
        // of them.
        if (QVDeleteQueue::setRepresents(items, handover.from))
            found.push_back(handover);
    }
    return found;
}

void QVOtherNameHandover::applyToTree(const std::vector<QVScanStore::NameHandover> &handovers, const NodeAt &nodeAt,
                                      const ParentOf &parentOf)
{
    for (const QVScanStore::NameHandover &handover : handovers) {
        const std::string to = QVStandardizePath(handover.to);
        // The new name is listed under its parent folder; a missing folder or one that is not a
        // directory skips the handover, sizes included.
        const QVScanNodePtr folder = nodeAt(QVDeletingLastPathComponent(to));
        if (!folder || !folder->isDirectory())
            continue;
        // Only a folder whose children are loaded gets a node for the new name; an unloaded one
        // picks it up when read, and only its size changes.
        if (folder->childrenLoaded()) {
            QVScanNodePtr named = QVScanNode::create(folder->tree(), to, false);
            named->setSize(handover.size);
            named->setParent(folder.get());
            QVScanNodeList children = folder->children();
            // The new node goes before the first child it compares less than, or at the end,
            // keeping the list in `QVScanNodeCompare` order.
            const auto place = std::find_if(children.begin(), children.end(), [&named](const QVScanNodePtr &child) {
                return QVScanNodeCompare(*named, *child) < 0;
            });
            children.insert(place, std::move(named));
            folder->setChildren(children);
        }
        // The handed size is added to the folder and to each folder above it up to the root, e.g.
        // 4096 bytes raise every ancestor by 4096.
        for (QVScanNode *above = folder.get(); above; above = parentOf(*above))
            above->setSize(above->size() + handover.size);
    }
}
