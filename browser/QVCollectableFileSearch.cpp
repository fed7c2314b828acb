/*
 * Answers whether a subtree holds a file that is not virtual, not aggregate and not queued,
 * walking it with an explicit stack instead of recursion. Final answers are kept per node in
 * answers_ and reused by later calls, so full and quick searches share them. A quick search may
 * stop early and leave its open folders unanswered. foldersOpened_ counts the folders expanded by
 * the latest call.
 */
#include "browser/QVCollectableFileSearch.h"

#include "engine/QVScanData.h"

#include <vector>

namespace {

// Open means a folder whose answer depends on its children.
enum class Answer { Yes, No, Open };

// What a node says without looking at its children.
Answer answerWithoutChildren(const QVScanNode &node, const QVCollectableFileSearch::QueuedTest &isQueued)
{
    if (node.isVirtualNode())
        return Answer::No;
    // An empty isQueued means nothing counts as queued.
    if (isQueued && isQueued(node))
        return Answer::No;
    if (!node.isDirectory())
        return node.isAggregate() ? Answer::No : Answer::Yes;
    return Answer::Open;
}

} // namespace

std::optional<bool> QVCollectableFileSearch::knownAnswer(const QVScanNode *node) const
{
    const auto known = answers_.find(node);
    return known == answers_.end() ? std::nullopt : std::optional<bool>(known->second);
}

bool QVCollectableFileSearch::containsCollectableFile(const QVScanNodePtr &start, const QueuedTest &isQueued)
{
    // Without a folder limit, search never gives up and always returns a value, so dereferencing
    // it is sound.
    return *search(start, isQueued, nullptr);
}

std::optional<bool> QVCollectableFileSearch::containsCollectableFileQuickly(const QVScanNodePtr &start,
                                                                          const QueuedTest &isQueued,
                                                                          size_t folderLimit)
{
    return search(start, isQueued, &folderLimit);
}

std::optional<bool> QVCollectableFileSearch::search(const QVScanNodePtr &start, const QueuedTest &isQueued,
                                                    const size_t *folderLimit)
{
    foldersOpened_ = 0;
    // A null start counts as holding no file; the counter is reset first.
    if (!start)
        return false;
    struct Frame {
        const QVScanNode *node;
        QVScanNodeList children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    bool gaveUp = false;
    auto settle = [this](const QVScanNode *node, bool answer) { answers_[node] = answer; };
    // Returns a cached or self-evident answer. A nullopt means either that a folder was pushed to
    // be searched or that a quick search gave up, and gaveUp tells the two apart.
    auto visit = [&](const QVScanNodePtr &node) -> std::optional<bool> {
        if (const auto known = answers_.find(node.get()); known != answers_.end())
            return known->second;
        const Answer answer = answerWithoutChildren(*node, isQueued);
        if (answer != Answer::Open)
            return answer == Answer::Yes;
        // A quick search never reads a folder still on disk or in a
        // database, and opens no more folders than it may.
        if (folderLimit && (!QVScanData::childrenAtHand(*node) || foldersOpened_ >= *folderLimit)) {
            gaveUp = true;
            return std::nullopt;
        }
        ++foldersOpened_;
        // The frame holds its own child list, which the loop walks by index.
        stack.push_back({node.get(), node->children()});
        return std::nullopt;
    };

    if (std::optional<bool> direct = visit(start)) {
        settle(start.get(), *direct);
        return *direct;
    }
    // Depth-first: each pass takes the next child of the deepest open folder, and a folder whose
    // children are all spent is settled false.
    while (!stack.empty() && !gaveUp) {
        Frame &top = stack.back();
        if (top.next == top.children.size()) {
            settle(top.node, false);
            stack.pop_back();
            continue;
        }
        const QVScanNodePtr child = top.children[top.next++];
        const std::optional<bool> answer = visit(child);
        // A false child moves on to its next sibling, and a child pushed as a folder becomes the
        // new top.
        if (answer && *answer) {
            // Every folder on the way down holds this file.
            for (const Frame &frame : stack)
                settle(frame.node, true);
            return true;
        }
    }
    if (gaveUp)
        return std::nullopt; // the folders still open are left unanswered
    // Reached only when start was pushed and its whole stack emptied without a file, so its entry
    // has just been settled false.
    return answers_[start.get()];
}
