/*
 * Answers questions about a scan tree by walking its nodes: counted files, extension filters,
 * per-extension summaries, cleanup candidates, newest date, child sizes, item visits and path
 * lookup. Each answer runs walkBelow() with a visitor that returns Enter, Skip or Stop for every
 * node. The visitors share isCountedFile(), which accepts only non-directory, non-aggregate,
 * non-virtual nodes of nonzero size. Walks given a cancellation flag return an empty or partial
 * result, or none, once it is raised.
 */
#include "engine/QVScanTreeAnswers.h"

#include "engine/store/QVCleanupKind.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVClock.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// How many nodes a walk visits between two looks at its cancellation flag.
constexpr size_t cancellationStride = 4096;

// What a walk does after visiting a node.
enum class Next { Enter, Skip, Stop };

// Visits `start` and every node below it, depth first in the children's
// stored order: `visit(node)` answers whether to go on below the node, to
// leave what lies below it, or to stop. False when the walk stopped
// because `cancelled` was raised.
template <class Node, class Visit>
bool walkBelow(Node *start, const QVCancellationFlag *cancelled, Visit visit)
{
    // An explicit stack keeps deep trees from growing the call stack.
    std::vector<Node *> stack;
    if (start)
        stack.push_back(start);
    // visited starts at 1, so the flag is first read on the 4096th node. A walk of fewer nodes
    // never looks at it.
    for (size_t visited = 1; !stack.empty(); ++visited) {
        if (cancelled && visited % cancellationStride == 0 && cancelled->isCancelled())
            return false;
        Node *current = stack.back();
        stack.pop_back();
        const Next next = visit(*current);
        // A visitor's Stop is a finish, not a cancellation, so it returns true.
        if (next == Next::Stop)
            return true;
        if (next == Next::Skip)
            continue;
        const QVScanNodeSpan children = current->loadedChildren();
        // Children go onto the stack in reverse so the first one is popped next. For children a,
        // b, c the pushes are c, b, a, and a is visited first.
        for (auto it = children.end(); it != children.begin();)
            stack.push_back(*--it);
    }
    return true;
}

bool isCountedFile(const QVScanNode &node)
{
    return !node.isDirectory() && !node.isAggregate() && !node.isVirtualNode() && node.size() != 0;
}

bool listed(const std::vector<std::string> &list, const std::string &extension)
{
    return std::find(list.begin(), list.end(), extension) != list.end();
}

} // namespace

std::string QVScanTreeAnswers::extensionOf(const QVScanNode &file)
{
    // A node whose path is its parent's plus its name ends in that name.
    return QVLowercaseBytes(file.hasDerivedURL() ? QVPathExtension(file.nameView()) : QVPathExtension(file.url()));
}

QVScanNodeList QVScanTreeAnswers::countedFiles(const QVScanNodePtr &node, const QVCancellationFlag *cancelled)
{
    QVScanNodeList files;
    walkBelow(node.get(), cancelled, [&](QVScanNode &current) {
        if (isCountedFile(current))
            files.emplace_back(&current);
        return Next::Enter;
    });
    return files;
}

QVScanNodeList QVScanTreeAnswers::filesMatchingExtensions(const QVScanNodePtr &node,
                                                          const std::vector<std::string> &included,
                                                          const std::vector<std::string> &excluded)
{
    // Both lists are lowercased once, before the walk, to match the lowercase extensionOf().
    std::vector<std::string> includedLowered;
    std::vector<std::string> excludedLowered;
    for (const std::string &extension : included)
        includedLowered.push_back(QVLowercaseBytes(extension));
    for (const std::string &extension : excluded)
        excludedLowered.push_back(QVLowercaseBytes(extension));
    QVScanNodeList files;
    walkBelow(node.get(), nullptr, [&](QVScanNode &current) {
        if (!isCountedFile(current))
            return Next::Enter;
        const std::string extension = extensionOf(current);
        // A non-empty included list wins and the excluded list is ignored. With both lists empty,
        // every counted file is wanted.
        const bool wanted = !includedLowered.empty() ? listed(includedLowered, extension)
                                                     : !listed(excludedLowered, extension);
        if (wanted)
            files.emplace_back(&current);
        return Next::Enter;
    });
    return files;
}

bool QVScanTreeAnswers::forEachCountedFile(const QVScanNodePtr &node,
                                           const std::function<void(const QVScanData::CountedFile &)> &block,
                                           const QVCancellationFlag *cancelled)
{
    // Returns false only when the walk was cancelled.
    return walkBelow(node.get(), cancelled, [&](QVScanNode &current) {
        if (isCountedFile(current)) {
            const std::string extension = extensionOf(current);
            block({{&current, 0}, current.size(), extension});
        }
        return Next::Enter;
    });
}

// Counted as the database counts its rows: synthetic items and items
// without a size not at all, groups as no folder, a group's files and
// clones as files.
std::optional<QVScanData::SubtreeSummary> QVScanTreeAnswers::subtreeSummary(const QVScanNodePtr &node,
                                                                           const QVCancellationFlag *cancelled)
{
    QVScanData::SubtreeSummary summary;
    std::map<std::string, QVFileExtensionSummary> byExtension;
    const bool walked = walkBelow(node.get(), cancelled, [&](QVScanNode &current) {
        // Virtual and zero-size nodes are not counted, but the walk still enters them, so their
        // children are still counted. An empty folder has size 0 and is therefore not a folder in
        // the count.
        if (current.isVirtualNode() || current.size() == 0)
            return Next::Enter;
        if (current.isDirectory()) {
            summary.folderCount += current.isAggregate() ? 0 : 1;
            return Next::Enter;
        }
        // The clone count comes before the aggregate test, so an aggregate clone still counts as a
        // clone.
        if (current.isAPFSClone())
            ++summary.cloneCount;
        if (current.isAggregate())
            return Next::Enter;
        std::string extension = extensionOf(current);
        // A std::map keeps the extensions sorted by byte order in the result. The entry's name is
        // set on first insertion.
        QVFileExtensionSummary &entry = byExtension[extension];
        if (entry.count == 0)
            entry.extension = std::move(extension);
        entry.bytes += current.size();
        ++entry.count;
        return Next::Enter;
    });
    // A cancelled walk gives no summary at all rather than a partial one.
    if (!walked)
        return std::nullopt;
    for (auto &[extension, entry] : byExtension)
        summary.extensions.push_back(std::move(entry));
    return summary;
}

QVScanNodeList QVScanTreeAnswers::cleanupCandidates(const QVScanNodePtr &node, const QVCancellationFlag *cancelled)
{
    // The time is read once, so every node is judged against the same moment.
    const double now = QVSecondsSince1970();
    QVScanNodeList candidates;
    walkBelow(node.get(), cancelled, [&](QVScanNode &current) {
        if (QVIsCleanupCandidate(current, now))
            candidates.emplace_back(&current);
        return Next::Enter;
    });
    return candidates;
}

std::optional<double> QVScanTreeAnswers::newestModificationDate(const QVScanNode &node)
{
    std::optional<double> newest;
    // Includes `node` itself and skips nodes without a date. The result stays empty when no node
    // below has one.
    walkBelow(&node, nullptr, [&](const QVScanNode &current) {
        if (const std::optional<double> date = current.modificationDate(); date && (!newest || *date > *newest))
            newest = date;
        return Next::Enter;
    });
    return newest;
}

QVScanStore::ChildSizes QVScanTreeAnswers::childSizes(const QVScanNode &node)
{
    QVScanStore::ChildSizes sizes;
    // Covers only the direct stored children. The total is summed as a double.
    for (const QVScanNode *child : node.storedChildren()) {
        sizes.total += double(child->size());
        sizes.largest = std::max(sizes.largest, child->size());
    }
    return sizes;
}

bool QVScanTreeAnswers::forEachItem(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error)
{
    QVError slot;
    bool stopped = false;
    // A block returning false stops the walk. The error it wrote into slot is then copied to
    // `error`; a full walk clears `error` instead.
    walkBelow(node.get(), nullptr, [&](QVScanNode &current) {
        stopped = !block(QVScanNodePtr(&current), &slot);
        return stopped ? Next::Stop : Next::Enter;
    });
    QVSetError(error, stopped ? slot : QVError());
    return !stopped;
}

QVScanNodePtr QVScanTreeAnswers::nodeAtPath(const QVScanNodePtr &root, std::string_view path)
{
    // Both the wanted path and each node's url are standardized, so the comparison is between
    // standard forms.
    const std::string wanted = QVStandardizePath(path);
    QVScanNodePtr found;
    walkBelow(root.get(), nullptr, [&](QVScanNode &current) {
        const std::string here = QVStandardizePath(current.url());
        if (here == wanted && !current.isAggregate() && !current.isVirtualNode()) {
            found = QVScanNodePtr(&current);
            return Next::Stop;
        }
        // Only a folder on the way to the path is worth entering.
        return here.empty() || QVPathIsEqualOrBelow(wanted, here) ? Next::Enter : Next::Skip;
    });
    return found;
}
