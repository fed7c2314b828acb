/*
 * Keeps, from a group of files, those that hold blocks no earlier file in the group holds. Each
 * file marked as a clone is reopened through its folder so that all its extents can be read. It
 * stays only if its unshared bytes, plus the shared extents it is first to claim in its device's
 * range set, come to more than zero. Files that are not clones, or whose extents cannot be read,
 * are always kept. So the group's order decides which of two clones sharing every block survives.
 */
#include "engine/QVSharedBlocks.h"

#include "engine/QVPhysicalRangeSet.h"
#include "platform/QVCloneInspector.h"
#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"

#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

// Where the blocks of one clone lie: its file system and its extents.
struct CloneBlocks {
    uint64_t device = 0;
    QVCloneFacts facts;
};

// None when the folder cannot be opened, the entry is not a regular file, reading fails, or the
// file is not a clone.
std::optional<CloneBlocks> cloneBlocksAt(const std::string &path, QVCloneInspector &inspector)
{
    const std::string folder = QVDeletingLastPathComponent(path);
    const std::string name = QVLastPathComponent(path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return std::nullopt;
    CloneBlocks blocks;
    QVFileFacts facts;
    const bool read = QVReadFileFacts(folderFd, name.c_str(), facts) == 0 && facts.isRegularFile()
        && inspector.read(folderFd, name.c_str(), facts.device(), blocks.facts, QVCloneInspector::Reading::AllExtents);
    ::close(folderFd);
    if (!read || !blocks.facts.isClone)
        return std::nullopt;
    blocks.device = facts.device();
    return blocks;
}

} // namespace

QVScanNodeList QVFilesWithBlocksOfTheirOwn(const QVScanNodeList &group)
{
    QVScanNodeList kept;
    kept.reserve(group.size());
    QVCloneInspector inspector;
    // Blocks of the kept clones, per file system: places on one are no
    // places on another.
    std::map<uint64_t, QVPhysicalRangeSet> heldByDevice;
    for (const QVScanNodePtr &file : group) {
        const std::optional<CloneBlocks> blocks =
            file && file->isAPFSClone() ? cloneBlocksAt(file->url(), inspector) : std::nullopt;
        if (!blocks) {
            kept.push_back(file);
            continue;
        }
        // Claims count only against earlier clones on the same device, so a clone whose shared
        // extents were all claimed before gets own zero.
        QVPhysicalRangeSet &held = heldByDevice[blocks->device];
        uint64_t own = blocks->facts.unsharedBytes;
        for (const QVPhysicalExtent &extent : blocks->facts.sharedExtents)
            own += held.claim(extent.physical, extent.length);
        if (own > 0)
            kept.push_back(file);
    }
    return kept;
}
