/*
 * Works out which files with several names (hard links) keep their blocks after the queued items
 * go, and how much that takes off the queue's amount. linkedFilesIn reads the disk and gathers, by
 * device and inode, each multi-name file among the paths or inside queued folders. keptWhenGone
 * keeps those files that still have a name outside the queued set. countedAt, keptBytesInside and
 * savings then ask the caller's CountedSize for the bytes the tree counts at one queued name per
 * kept file. filesKeptByOtherNames chains the first two steps.
 */
#include "cleanup/QVCleanupSavings.h"

#include "cleanup/QVDeleteQueue.h"

#include "platform/QVCancellationFlag.h"
#include "platform/QVDirectoryWalker.h"
#include "platform/QVFileFacts.h"
#include "platform/QVMountBoundary.h"
#include "platform/QVPath.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

using Identity = std::pair<uint64_t, uint64_t>; // device, inode
using LinkedFiles = std::map<Identity, QVCleanupSavings::LinkedFile>;

// Files of other kinds than folders and symbolic links are what the scan
// counts once per identity.
bool countsOnce(const QVFileFacts &facts)
{
    // Folders and symbolic links are left out, and so are files with a single name, since deleting
    // that name frees them.
    return !facts.isDirectory() && !facts.isSymbolicLink() && facts.linkCount > 1;
}

void note(LinkedFiles &files, const QVFileFacts &facts, std::string path)
{
    // The map entry is created on the first name of an identity and gains one name for each later
    // name found, so every name of a file ends up in one LinkedFile.
    QVCleanupSavings::LinkedFile &file = files[{facts.device(), facts.inode}];
    file.device = facts.device();
    file.inode = facts.inode;
    file.linkCount = facts.linkCount;
    file.names.push_back(std::move(path));
}

// Notes every file with several names below one queued folder, staying on
// the folder's mount by the rule the scan keeps.
class LinkedFilesVisitor final : public QVDirectoryWalker::Visitor {
public:
    LinkedFilesVisitor(const QVFileFacts &folder, LinkedFiles &files, const QVCancellationFlag *cancelled)
        : boundary_(folder), files_(files), cancelled_(cancelled)
    {
    }

    Action visit(const QVDirectoryWalker::Entry &entry) override
    {
        // Once cancellation is seen, the walk stops and the files noted so far stay in the map.
        if (cancelled_ && cancelled_->isCancelled())
            return Action::Stop;
        // An entry on another mount is not entered, which keeps the walk on the queued folder's
        // mount.
        if (boundary_.isOutside(entry.facts))
            return Action::SkipDescendants;
        if (countsOnce(entry.facts))
            note(files_, entry.facts, std::string(entry.path));
        return Action::Continue;
    }

    // Entries that cannot be read are passed over, and the walk goes on.
    Action failed(std::string_view, size_t, int) override { return Action::Continue; }

private:
    QVMountBoundary boundary_;
    LinkedFiles &files_;
    const QVCancellationFlag *cancelled_;
};

} // namespace

std::vector<QVCleanupSavings::LinkedFile> QVCleanupSavings::linkedFilesIn(const std::vector<std::string> &paths,
                                                                           const QVCancellationFlag *cancelled)
{
    LinkedFiles files;
    for (const std::string &path : paths) {
        if (cancelled && cancelled->isCancelled())
            break;
        QVFileFacts facts;
        // Paths that are empty or cannot be read are skipped without an error.
        if (path.empty() || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
            continue;
        if (facts.isDirectory()) {
            LinkedFilesVisitor visitor(facts, files, cancelled);
            QVDirectoryWalker(visitor).walk(path);
        } else if (countsOnce(facts)) {
            note(files, facts, path);
        }
    }
    std::vector<LinkedFile> linked;
    linked.reserve(files.size());
    // The map is ordered by device and inode, so the result comes out in that order, not in the
    // order of the paths.
    for (auto &[identity, file] : files)
        linked.push_back(std::move(file));
    return linked;
}

std::vector<QVCleanupSavings::KeptFile> QVCleanupSavings::keptWhenGone(const std::vector<LinkedFile> &files,
                                                                        const std::vector<std::string> &gone)
{
    QVDeleteQueue::PathSet items;
    for (const std::string &path : gone)
        items.insert(QVStandardizePath(path));
    std::vector<KeptFile> kept;
    for (const LinkedFile &file : files) {
        if (std::optional<KeptFile> going = keptWhenGone(file, items))
            kept.push_back(std::move(*going));
    }
    return kept;
}

std::optional<QVCleanupSavings::KeptFile> QVCleanupSavings::keptWhenGone(const LinkedFile &file,
                                                                         const QVDeleteQueue::PathSet &gone)
{
    KeptFile going;
    for (const std::string &name : file.names) {
        if (QVDeleteQueue::setRepresents(gone, QVStandardizePath(name)))
            going.queuedNames.push_back(name);
    }
    // No queued name means the file is not touched. Queued names that reach the link count mean
    // every name goes and the blocks are freed. With 3 links and 2 names queued, the file is kept.
    if (going.queuedNames.empty() || going.queuedNames.size() >= file.linkCount)
        return std::nullopt;
    return going;
}

std::optional<std::pair<std::string, uint64_t>> QVCleanupSavings::countedAt(const KeptFile &file,
                                                                            const CountedSize &countedSize)
{
    for (const std::string &name : file.queuedNames) {
        // The first queued name with a counted size wins, so a file counts once even when several
        // of its names are queued.
        if (const std::optional<uint64_t> size = countedSize(name))
            return std::pair(name, *size);
    }
    return std::nullopt;
}

std::vector<QVCleanupSavings::KeptFile> QVCleanupSavings::filesKeptByOtherNames(
    const std::vector<std::string> &queuedPaths, const QVCancellationFlag *cancelled)
{
    return keptWhenGone(linkedFilesIn(queuedPaths, cancelled), queuedPaths);
}

std::vector<uint64_t> QVCleanupSavings::keptBytesInside(const std::vector<std::string> &items,
                                                        const std::vector<KeptFile> &kept,
                                                        const CountedSize &countedSize)
{
    std::map<std::string, size_t, std::less<>> positions;
    QVDeleteQueue::PathSet itemSet;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = QVStandardizePath(items[i]);
        positions.emplace(item, i);
        itemSet.insert(item);
    }
    std::vector<uint64_t> bytes(items.size(), 0);
    for (const KeptFile &file : kept) {
        const auto counted = countedAt(file, countedSize);
        if (!counted)
            continue;
        const std::string path = QVStandardizePath(counted->first);
        // The counted name is charged to the queued item that holds it. A name held by no item
        // adds nothing.
        if (const std::optional<std::string_view> item = QVDeleteQueue::setMemberHolding(itemSet, path))
            bytes[positions.find(*item)->second] += counted->second;
    }
    return bytes;
}

uint64_t QVCleanupSavings::savings(uint64_t amount, const std::vector<KeptFile> &kept, const CountedSize &countedSize)
{
    uint64_t keptBytes = 0;
    for (const KeptFile &file : kept) {
        if (const auto counted = countedAt(file, countedSize))
            keptBytes += counted->second;
    }
    // Clamping the kept bytes to the amount stops unsigned wrap-around: an amount of 100 with 150
    // kept bytes gives 0, not a huge number.
    return amount - std::min(amount, keptBytes);
}
