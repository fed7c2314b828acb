#include "cleanup/QVCleanupSavings.h"

#include "platform/QVCancellationFlag.h"
#include "platform/QVDirectoryWalker.h"
#include "platform/QVFileFacts.h"
#include "platform/QVMountBoundary.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// A file with several names, and the names of it found in the queue.
struct LinkedFile {
    uint32_t linkCount = 0;
    std::vector<std::string> names;
};

using Identity = std::pair<uint64_t, uint64_t>; // device, inode

// Files of other kinds than folders and symbolic links are what the scan
// counts once per identity.
bool countsOnce(const QVFileFacts &facts)
{
    return !facts.isDirectory() && !facts.isSymbolicLink() && facts.linkCount > 1;
}

// Notes every file with several names below one queued folder, staying on
// the folder's mount by the rule the scan keeps.
class LinkedFilesVisitor final : public QVDirectoryWalker::Visitor {
public:
    LinkedFilesVisitor(const QVFileFacts &folder, std::map<Identity, LinkedFile> &files,
                       const QVCancellationFlag *cancelled)
        : boundary_(folder), files_(files), cancelled_(cancelled)
    {
    }

    Action visit(const QVDirectoryWalker::Entry &entry) override
    {
        if (cancelled_ && cancelled_->isCancelled())
            return Action::Stop;
        if (boundary_.isOutside(entry.facts))
            return Action::SkipDescendants;
        if (countsOnce(entry.facts)) {
            LinkedFile &file = files_[{entry.facts.device(), entry.facts.inode}];
            file.linkCount = entry.facts.linkCount;
            file.names.emplace_back(entry.path);
        }
        return Action::Continue;
    }

    Action failed(std::string_view, size_t, int) override { return Action::Continue; }

private:
    QVMountBoundary boundary_;
    std::map<Identity, LinkedFile> &files_;
    const QVCancellationFlag *cancelled_;
};

} // namespace

std::vector<QVCleanupSavings::KeptFile> QVCleanupSavings::filesKeptByOtherNames(
    const std::vector<std::string> &queuedPaths, const QVCancellationFlag *cancelled)
{
    std::map<Identity, LinkedFile> files;
    for (const std::string &path : queuedPaths) {
        if (cancelled && cancelled->isCancelled())
            break;
        QVFileFacts facts;
        if (path.empty() || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
            continue;
        if (facts.isDirectory()) {
            LinkedFilesVisitor visitor(facts, files, cancelled);
            QVDirectoryWalker(visitor).walk(path);
        } else if (countsOnce(facts)) {
            LinkedFile &file = files[{facts.device(), facts.inode}];
            file.linkCount = facts.linkCount;
            file.names.push_back(path);
        }
    }
    std::vector<KeptFile> kept;
    for (auto &[identity, file] : files) {
        if (file.names.size() < file.linkCount)
            kept.push_back({std::move(file.names)});
    }
    return kept;
}

uint64_t QVCleanupSavings::savings(uint64_t amount, const std::vector<KeptFile> &kept,
                                   const std::function<std::optional<uint64_t>(const std::string &path)> &countedSize)
{
    uint64_t keptBytes = 0;
    for (const KeptFile &file : kept) {
        // The tree counts a file once: at the first of its names it holds.
        for (const std::string &name : file.queuedNames) {
            if (const std::optional<uint64_t> size = countedSize(name)) {
                keptBytes += *size;
                break;
            }
        }
    }
    return amount - std::min(amount, keptBytes);
}
