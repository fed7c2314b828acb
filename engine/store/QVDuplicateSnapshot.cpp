#include "engine/store/QVDuplicateSnapshot.h"

#include "engine/QVSharedBlocks.h"
#include "platform/QVASCIICase.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

bool QVDuplicateSnapshot::offer(QVScanNodePtr file, std::string key)
{
    if (limitReached_)
        return false;
    if (rows_.size() == limit) {
        limitReached_ = true;
        // The limit cuts the last group: drop it, unless it is the only
        // one (then it keeps the limit's worth).
        if (key == rows_.back().key && key != rows_.front().key) {
            while (rows_.back().key == key)
                rows_.pop_back();
        }
        return false;
    }
    rows_.push_back({std::move(file), std::move(key)});
    return true;
}

QVScanNodeList QVDuplicateSnapshot::finish(QVDuplicateGroups *groupsByPath, bool *cut)
{
    dropCopiesSharingBlocks();
    dropLoneRows();
    sortForPresentation();
    if (cut)
        *cut = limitReached_;
    if (groupsByPath)
        *groupsByPath = groups();
    QVScanNodeList nodes;
    nodes.reserve(rows_.size());
    for (Row &row : rows_)
        nodes.push_back(std::move(row.node));
    rows_.clear();
    return nodes;
}

// A reflink copy of another row of its group frees nothing when removed:
// it leaves the group (the group keeps the row it shares its blocks with).
void QVDuplicateSnapshot::dropCopiesSharingBlocks()
{
    std::map<std::string, QVScanNodeList> clonedGroups;
    for (const Row &row : rows_)
        if (row.node->isAPFSClone())
            clonedGroups[row.key];
    if (clonedGroups.empty())
        return;
    for (const Row &row : rows_)
        if (const auto group = clonedGroups.find(row.key); group != clonedGroups.end())
            group->second.push_back(row.node);
    std::unordered_set<const QVScanNode *> kept;
    for (const auto &[key, members] : clonedGroups)
        for (const QVScanNodePtr &node : QVFilesWithBlocksOfTheirOwn(members))
            kept.insert(node.get());
    std::erase_if(rows_, [&](const Row &row) {
        return clonedGroups.count(row.key) != 0 && kept.count(row.node.get()) == 0;
    });
}

// Leaves out groups that kept fewer than two rows (a read that failed
// half-way, or copies left out above).
void QVDuplicateSnapshot::dropLoneRows()
{
    std::map<std::string, size_t> members;
    for (const Row &row : rows_)
        ++members[row.key];
    std::erase_if(rows_, [&](const Row &row) { return members[row.key] < 2; });
}

// Larger first, then by path with ASCII letters folded.
void QVDuplicateSnapshot::sortForPresentation()
{
    std::vector<std::pair<Row, std::string>> keyed;
    keyed.reserve(rows_.size());
    for (Row &row : rows_) {
        std::string path = row.node->url();
        keyed.emplace_back(std::move(row), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first.node->size() != b.first.node->size())
            return a.first.node->size() > b.first.node->size();
        return QVLessIgnoringASCIICase(a.second, b.second);
    });
    rows_.clear();
    for (auto &entry : keyed)
        rows_.push_back(std::move(entry.first));
}

QVDuplicateGroups QVDuplicateSnapshot::groups() const
{
    std::map<std::string, QVScanNodeList> byKey;
    for (const Row &row : rows_)
        byKey[row.key].push_back(row.node);
    std::map<std::string, QVDuplicateGroup> shared;
    for (auto &[key, members] : byKey)
        shared[key] = std::make_shared<const QVScanNodeList>(std::move(members));
    QVDuplicateGroups groups;
    for (const Row &row : rows_)
        groups[QVStandardizePath(row.node->url())] = shared.at(row.key);
    return groups;
}
