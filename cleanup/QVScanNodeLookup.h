#pragma once
// Finds the node of a tree stored under a path by following the path's
// folders down from the root, one level at a time. Small items folded into
// a "smaller objects…" group are children of the group, so each level
// looks into its groups as well; a group itself and the synthetic entries
// never answer for a path (a group carries its folder's path).
//
// Only the folders on the way are read: a tree read from a scan database
// loads the children of as many folders as the path is deep. Wide folders
// get an index of their children's names the first time they are passed,
// so that looking up many items of one folder does not compare every name
// each time. The indexes hold as long as the tree does not change: give the
// lookup its root again (setRoot) when the tree is replaced.

#include "engine/QVScanNode.h"

#include <string>
#include <string_view>
#include <unordered_map>

class QVScanNodeLookup {
public:
    explicit QVScanNodeLookup(QVScanNodePtr root = {});

    const QVScanNodePtr &root() const { return root_; }
    // Forgets every index.
    void setRoot(QVScanNodePtr root);

    // The node at `path` (standardized here): the root for its own path,
    // null for a path outside the tree or one no node carries.
    QVScanNodePtr nodeAtPath(std::string_view path);
    // The node at `path`, or else the nearest folder above it the tree
    // still holds (the root at least); null for a path outside the tree.
    QVScanNodePtr deepestNodeAtPath(std::string_view path);

    // Folders with more children than this get an index of their names.
    static constexpr size_t indexedFolderSize = 64;

private:
    // The walk down `path`: the last node reached and whether the whole
    // path was.
    std::pair<QVScanNodePtr, bool> descend(std::string_view path);
    using NameIndex = std::unordered_map<std::string_view, QVScanNode *>;
    QVScanNode *childNamed(QVScanNode *folder, std::string_view name);
    const NameIndex &indexOf(QVScanNode *folder);

    QVScanNodePtr root_;
    std::string rootPath_;
    std::unordered_map<const QVScanNode *, NameIndex> indexes_;
};
