#include "reports/QVSummaryDuplicateCheck.h"

#include "engine/QVFileHasher.h"
#include "engine/QVSharedBlocks.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVNameCollator.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// Larger saving first, equal savings by the first copy's name.
void sortGroups(std::vector<QVSummaryDuplicateCheck::Group> &groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        if (a.saving != b.saving)
            return a.saving > b.saving;
        return QVCompareNames(a.files.front()->nameView(), b.files.front()->nameView()) < 0;
    });
}

} // namespace

QVSummaryDuplicateCheck::Result QVSummaryDuplicateCheck::run(const QVScanNodeList &files,
                                                             const std::shared_ptr<QVScanStore> &store,
                                                             const QVCancellationFlag &cancelled) const
{
    // The candidates by size, largest size first, each in list order.
    std::map<uint64_t, QVScanNodeList, std::greater<>> bySize;
    for (const QVScanNodePtr &file : files) {
        if (file->size() != 0 && !file->cloneAllocationElsewhere())
            bySize[file->size()].push_back(file);
    }
    std::erase_if(bySize, [](const auto &entry) { return entry.second.size() < 2; });

    std::unordered_map<int64_t, QVStoredDigest> stored;
    if (store) {
        QVScanNodeList candidates;
        for (const auto &[size, members] : bySize)
            candidates.insert(candidates.end(), members.begin(), members.end());
        // Without stored digests every file is read: a failed look-up
        // costs reading, never a wrong group.
        stored = store->storedDigestsOfNodes(candidates, nullptr);
    }

    Result result;
    for (const auto &[size, members] : bySize) {
        if (result.groups.size() >= maxGroups || cancelled.isCancelled())
            break;
        // The members still as the scan saw them, each with a stored digest
        // that describes it or without one.
        struct Member {
            QVScanNodePtr file;
            QVFileState state;
            std::optional<QVFileHasher::Digest> digest;
        };
        std::vector<Member> present;
        uint64_t bytesToRead = 0;
        for (const QVScanNodePtr &file : members) {
            const std::optional<QVFileState> state = QVFileHasher::stateAtPath(file->url());
            if (!state || !state->regular || state->allocatedSize != size)
                continue;
            Member member{file, *state, std::nullopt};
            if (const auto found = stored.find(file->databaseNodeID());
                file->databaseNodeID() > 0 && found != stored.end() && found->second.describes(*state))
                member.digest = found->second.digest;
            else
                bytesToRead += state->byteSize;
            present.push_back(std::move(member));
        }
        // A size whose files cannot all be read within the limit is read
        // not at all: half a bucket read pairs nothing for certain.
        const bool readable = result.bytesRead + bytesToRead <= readLimit_;
        std::map<QVFileHasher::Digest, QVScanNodeList> byDigest;
        std::vector<QVFileHasher::Digest> order;
        for (Member &member : present) {
            if (cancelled.isCancelled())
                break;
            if (!member.digest) {
                if (!readable) {
                    ++result.unverifiedFiles;
                    continue;
                }
                result.bytesRead += member.state.byteSize;
                member.digest = QVFileHasher::hashContents(member.file->url(), member.state);
            }
            if (!member.digest)
                continue;
            QVScanNodeList &same = byDigest[*member.digest];
            if (same.empty())
                order.push_back(*member.digest);
            same.push_back(member.file);
        }
        for (const QVFileHasher::Digest &digest : order) {
            // A reflink copy of another copy frees nothing when removed.
            const QVScanNodeList copies = QVFilesWithBlocksOfTheirOwn(byDigest[digest]);
            if (copies.size() >= 2)
                result.groups.push_back({copies, uint64_t(copies.size() - 1) * size});
        }
        sortGroups(result.groups);
    }
    if (result.groups.size() > maxGroups)
        result.groups.resize(maxGroups);
    return result;
}
