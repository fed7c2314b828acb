#pragma once
// The Delete Queue's items: the scan nodes the user picked for the Trash,
// in the order they were picked, and the sum of their sizes.
//
// No item lies inside another: collecting an item that a queued folder
// already holds changes nothing, and collecting a folder takes the queued
// items inside it out. Items are told apart by their standardized paths, so
// the queue keeps hiding its items when the tree is read anew from its scan
// database and the nodes are replaced by new ones at the same paths.
//
// The paths are kept in a sorted and a hashed index: testing a path costs a
// hash per folder of the path, and queueing many items at once never walks
// the queue once per item. Main thread only.

#include "engine/QVScanNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class QVDeleteQueue {
public:
    enum class Collected {
        Added,   // the node joined the queue at its end
        Covered, // the node, or a folder holding it, was queued already
    };

    // Adds `node` at the end, taking out the queued items inside it. The
    // caller decides first whether the node may be queued at all.
    Collected collect(const QVScanNodePtr &node);

    const QVScanNodeList &nodes() const { return nodes_; }
    size_t count() const { return nodes_.size(); }
    bool isEmpty() const { return nodes_.empty(); }
    // The sum of the queued items' sizes.
    uint64_t amount() const { return amount_; }
    // The standardized paths of the items, in queue order.
    std::vector<std::string> paths() const;
    // The position of `node` (by identity), -1 when it is not queued.
    int64_t indexOf(const QVScanNode *node) const;

    // Whether the standardized `path` is a queued item's path or lies below
    // one. False for an empty path.
    bool represents(std::string_view path) const;
    // The same for a node, by its URL's standardized path.
    bool representsNode(const QVScanNode &node) const;

    // The queued paths as a value of their own, for questions asked on
    // another thread while the queue goes on changing.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
    };
    using PathSet = std::unordered_set<std::string, PathHash, std::equal_to<>>;
    PathSet pathSet() const;
    static bool setRepresents(const PathSet &paths, std::string_view path);
    // The path of `paths` that `path` is or lies in (a view of `path`).
    static std::optional<std::string_view> setMemberHolding(const PathSet &paths, std::string_view path);
    static bool setRepresentsNode(const PathSet &paths, const QVScanNode &node);

    // Takes out the items at `indexes`; a position that names no item is
    // ignored. The items taken out, in queue order.
    QVScanNodeList removeAt(const std::vector<size_t> &indexes);
    // Takes out the items whose standardized paths are in `paths`.
    QVScanNodeList removePaths(const PathSet &paths);
    QVScanNodeList removeAll();

    // Puts in each item's place the node `find` gives for its standardized
    // path (the same item in a tree read anew), keeping the order; an item
    // `find` gives nothing for keeps its node. The amount follows the new
    // nodes' sizes.
    void replaceNodes(const std::function<QVScanNodePtr(const std::string &path)> &find);

private:
    // Takes out the items of `removed` (by identity), keeping the order of
    // the rest.
    void eraseNodes(const std::set<const QVScanNode *> &removed);

    QVScanNodeList nodes_;
    // Standardized path -> item, for every item: sorted, so that the items
    // inside a folder are found together; and hashed, for the test of a
    // path and its folders.
    std::map<std::string, const QVScanNode *, std::less<>> byPath_;
    PathSet paths_;
    uint64_t amount_ = 0;
};
