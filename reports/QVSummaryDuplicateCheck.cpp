#include "reports/QVSummaryDuplicateCheck.h"

#include "engine/QVFileHasher.h"
#include "engine/QVScanData.h"
#include "engine/QVSharedBlocks.h"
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

// What removing every copy but the largest frees: the copies may occupy
// different blocks.
uint64_t savingOf(const QVScanNodeList &copies)
{
    uint64_t total = 0;
    uint64_t largest = 0;
    for (const QVScanNodePtr &copy : copies) {
        total += copy->size();
        largest = std::max(largest, copy->size());
    }
    return total - largest;
}

} // namespace

QVSummaryDuplicateCheck::Result QVSummaryDuplicateCheck::run(const QVScanNodeList &files,
                                                             const QVCancellationFlag &cancelled) const
{
    // The files still as the scan saw them, by byte length (copies of one
    // content may occupy different blocks), longest first, each in list
    // order.
    struct Member {
        QVScanNodePtr file;
        QVFileState state;
        std::optional<QVFileHasher::Digest> digest;
    };
    std::map<uint64_t, std::vector<Member>, std::greater<>> byLength;
    for (const QVScanNodePtr &file : files) {
        if (cancelled.isCancelled())
            break;
        if (file->size() == 0 || file->cloneAllocationElsewhere())
            continue;
        const std::optional<QVFileState> state = QVFileHasher::stateAtPath(file->url());
        if (state && QVFileIsAsScanned(*state, file->size(), file->modificationDate().value_or(0)))
            byLength[state->byteSize].push_back({file, *state, std::nullopt});
    }
    std::erase_if(byLength, [](const auto &entry) { return entry.second.size() < 2; });

    QVScanNodeList candidates;
    for (const auto &[length, members] : byLength)
        for (const Member &member : members)
            candidates.push_back(member.file);
    // Without stored digests every file is read: a failed look-up costs
    // reading, never a wrong group.
    const std::unordered_map<const QVScanNode *, QVStoredDigest> stored = QVScanData::storedDigests(candidates, nullptr);

    Result result;
    for (auto &[length, members] : byLength) {
        if (result.groups.size() >= maxGroups || cancelled.isCancelled())
            break;
        // A stored digest that still describes its file spares reading it.
        uint64_t bytesToRead = 0;
        for (Member &member : members) {
            if (const auto found = stored.find(member.file.get());
                found != stored.end() && found->second.describes(member.state))
                member.digest = found->second.digest;
            else
                bytesToRead += length;
        }
        // A length whose files cannot all be read within the limit is read
        // not at all: half a bucket read pairs nothing for certain.
        const bool readable = result.bytesRead + bytesToRead <= readLimit_;
        std::map<QVFileHasher::Digest, QVScanNodeList> byDigest;
        std::vector<QVFileHasher::Digest> order;
        for (Member &member : members) {
            if (cancelled.isCancelled())
                break;
            if (!member.digest) {
                if (!readable) {
                    ++result.unverifiedFiles;
                    continue;
                }
                result.bytesRead += length;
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
                result.groups.push_back({copies, savingOf(copies)});
        }
        sortGroups(result.groups);
    }
    if (result.groups.size() > maxGroups)
        result.groups.resize(maxGroups);
    return result;
}
