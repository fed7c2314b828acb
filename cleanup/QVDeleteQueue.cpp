/*
 * Keeps the queued scan nodes in nodes_, in the order they came, and mirrors their standardized
 * paths in byPath_ (sorted, so the items under a folder form one range) and paths_ (hashed, for
 * testing a path and each of its folders). collect, removeAt, removePaths and removeAll update all
 * three together with amount_; replaceNodes swaps nodes at unchanged paths and so leaves paths_
 * alone. The path tests walk up a path one folder at a time, and the static functions run the same
 * walk on a copied PathSet.
 */
#include "cleanup/QVDeleteQueue.h"

#include "platform/QVPath.h"

#include <algorithm>

QVDeleteQueue::Collected QVDeleteQueue::collect(const QVScanNodePtr &node)
{
    // Covered covers both the node's own path and any queued folder above it; in that case nothing
    // in the queue changes.
    std::string path = QVStandardizePath(node->url());
    if (represents(path))
        return Collected::Covered;
    // The queued items inside the new one: the paths that start with its
    // path and a "/", which sort right after that prefix.
    const std::string prefix = path == "/" ? path : path + "/";
    std::set<const QVScanNode *> inside;
    // Example: collecting "/a" uses the prefix "/a/", so the range holds "/a/b" and "/a/c/d";
    // "/a-b" sorts before the prefix and "/ab" after the range, so neither is taken. For "/" the
    // prefix is "/" and every queued item is taken.
    for (auto it = byPath_.lower_bound(prefix); it != byPath_.end() && it->first.starts_with(prefix);) {
        inside.insert(it->second);
        paths_.erase(it->first);
        it = byPath_.erase(it);
    }
    // The inner items leave nodes_ by identity, and their sizes leave amount_, before the folder's
    // own size is added below.
    if (!inside.empty())
        eraseNodes(inside);
    paths_.insert(path);
    byPath_.emplace(std::move(path), node.get());
    nodes_.push_back(node);
    amount_ += node->size();
    return Collected::Added;
}

void QVDeleteQueue::replaceNodes(const std::function<QVScanNodePtr(const std::string &path)> &find)
{
    // The amount is summed again from scratch, because a node read anew may have another size than
    // the one it replaces.
    amount_ = 0;
    for (QVScanNodePtr &node : nodes_) {
        const std::string path = QVStandardizePath(node->url());
        if (QVScanNodePtr found = find(path)) {
            node = std::move(found);
            // Only the sorted index needs the new pointer: the path is the same, so paths_ is
            // unchanged.
            byPath_[path] = node.get();
        }
        amount_ += node->size();
    }
}

std::vector<std::string> QVDeleteQueue::paths() const
{
    std::vector<std::string> paths;
    paths.reserve(nodes_.size());
    for (const QVScanNodePtr &node : nodes_)
        paths.push_back(QVStandardizePath(node->url()));
    return paths;
}

int64_t QVDeleteQueue::indexOf(const QVScanNode *node) const
{
    // A linear search by pointer identity; two nodes at the same path are different items here.
    const auto it = std::find_if(nodes_.begin(), nodes_.end(),
                                 [node](const QVScanNodePtr &queued) { return queued.get() == node; });
    return it == nodes_.end() ? -1 : int64_t(it - nodes_.begin());
}

namespace {

// The key of `paths` that `path` is or lies in, nearest first (a view of
// `path`'s own bytes); none when there is none.
template <class Keys>
std::optional<std::string_view> keyHoldingPath(const Keys &paths, std::string_view path)
{
    if (path.empty() || paths.empty())
        return std::nullopt;
    // Example: with "/a" queued, "/a/b/c" is tried as "/a/b/c", then "/a/b", then "/a", which is
    // found. For "/x" the walk tries "/x" and then "/", and stops after "/" whether or not it is
    // found.
    for (std::string_view candidate = path;;) {
        if (paths.find(candidate) != paths.end())
            return candidate;
        const size_t slash = candidate.rfind('/');
        if (slash == std::string_view::npos || candidate == "/")
            return std::nullopt;
        // A slash at position 0 keeps "/" as the next candidate instead of an empty string.
        candidate = candidate.substr(0, slash == 0 ? 1 : slash);
    }
}

template <class Keys>
bool keysHoldPathOrAncestor(const Keys &paths, std::string_view path)
{
    return keyHoldingPath(paths, path).has_value();
}

template <class Keys>
bool keysHoldNode(const Keys &paths, const QVScanNode &node)
{
    if (paths.empty())
        return false;
    const std::string url = node.url();
    // A URL already standard and absolute is used as it is; any other is standardized first.
    if (QVIsStandardAbsolutePath(url))
        return keysHoldPathOrAncestor(paths, url);
    return keysHoldPathOrAncestor(paths, QVStandardizePath(url));
}

} // namespace

bool QVDeleteQueue::represents(std::string_view path) const
{
    return keysHoldPathOrAncestor(paths_, path);
}

bool QVDeleteQueue::representsNode(const QVScanNode &node) const
{
    return keysHoldNode(paths_, node);
}

QVDeleteQueue::PathSet QVDeleteQueue::pathSet() const
{
    return paths_;
}

bool QVDeleteQueue::setRepresents(const PathSet &paths, std::string_view path)
{
    return keysHoldPathOrAncestor(paths, path);
}

std::optional<std::string_view> QVDeleteQueue::setMemberHolding(const PathSet &paths, std::string_view path)
{
    return keyHoldingPath(paths, path);
}

bool QVDeleteQueue::setRepresentsNode(const PathSet &paths, const QVScanNode &node)
{
    return keysHoldNode(paths, node);
}

QVScanNodeList QVDeleteQueue::removeAt(const std::vector<size_t> &indexes)
{
    // The set drops repeated indexes, and indexes at or past the end are left out.
    std::set<const QVScanNode *> chosen;
    for (size_t index : indexes) {
        if (index < nodes_.size())
            chosen.insert(nodes_[index].get());
    }
    QVScanNodeList removed;
    // Gathered by walking the queue, so the result is in queue order whatever the order of
    // `indexes`.
    for (const QVScanNodePtr &node : nodes_) {
        if (chosen.count(node.get()))
            removed.push_back(node);
    }
    for (const QVScanNodePtr &node : removed) {
        const std::string path = QVStandardizePath(node->url());
        byPath_.erase(path);
        paths_.erase(path);
    }
    eraseNodes(chosen);
    return removed;
}

// One pass over the queue, each item's path made once; when every queued
// path goes (a whole queue moved to the Trash), the queue's own index tells
// it without making any.
QVScanNodeList QVDeleteQueue::removePaths(const PathSet &paths)
{
    QVScanNodeList removed;
    if (paths.empty())
        return removed;
    // The size test is checked first and is cheap; the all_of then confirms that every queued path
    // is among `paths` before the whole queue is cleared.
    if (paths.size() >= paths_.size()
        && std::all_of(paths_.begin(), paths_.end(), [&paths](const std::string &path) { return paths.count(path); }))
        return removeAll();
    // One flag per item, so each item's path is standardized only once and the order can be kept
    // when compacting below.
    std::vector<bool> leaving(nodes_.size(), false);
    std::vector<std::string> leavingPaths;
    for (size_t index = 0; index < nodes_.size(); ++index) {
        std::string path = QVStandardizePath(nodes_[index]->url());
        if (!paths.count(path))
            continue;
        leaving[index] = true;
        leavingPaths.push_back(std::move(path));
        removed.push_back(nodes_[index]);
    }
    for (const std::string &path : leavingPaths) {
        byPath_.erase(path);
        paths_.erase(path);
    }
    // Compacts nodes_ in place, moving kept items forward in their order and taking each leaving
    // item's size out of amount_.
    size_t kept = 0;
    for (size_t index = 0; index < nodes_.size(); ++index) {
        if (leaving[index])
            amount_ -= nodes_[index]->size();
        else
            nodes_[kept++] = std::move(nodes_[index]);
    }
    nodes_.resize(kept);
    return removed;
}

QVScanNodeList QVDeleteQueue::removeAll()
{
    QVScanNodeList removed;
    // The swap hands over every item in queue order and leaves nodes_ empty in one step.
    removed.swap(nodes_);
    byPath_.clear();
    paths_.clear();
    amount_ = 0;
    return removed;
}

void QVDeleteQueue::eraseNodes(const std::set<const QVScanNode *> &removed)
{
    std::erase_if(nodes_, [this, &removed](const QVScanNodePtr &node) {
        if (!removed.count(node.get()))
            return false;
        amount_ -= node->size();
        return true;
    });
}
