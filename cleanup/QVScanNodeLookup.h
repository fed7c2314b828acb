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
//
// On the main thread a lookup must not read: nodeAtPathAtHand() answers
// only from children already in memory, and says when it cannot;
// readFoldersOnPaths() reads the folders on the way on a pool first.

#include "engine/QVScanNode.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // nodeAtPath(node.url()), for many nodes in a row: `folders` keeps the
    // node each folder's path gave, so that many items of one folder cost
    // one walk from the root and a name each, not a walk each.
    using FolderMemo = std::map<std::string, QVScanNodePtr, std::less<>>;
    QVScanNodePtr nodeAtPathOf(const QVScanNode &node, FolderMemo &folders);
    // nodeAtPath() without reading: none when a folder on the way (or a
    // group in it) still has its children in the scan database.
    std::optional<QVScanNodePtr> nodeAtPathAtHand(std::string_view path);
    // The node at `path` or, when a folder on the way still has its
    // children in the scan database, that folder; without reading. Null
    // for a path no node carries.
    QVScanNodePtr nodeOrUnreadFolderAtPath(std::string_view path);

    // Reads the children of every folder (groups included) on the way to
    // each of `paths` below `root`, so that a lookup of them afterwards
    // reads nothing. For a pool: it reads the scan database. False when a
    // read failed (those folders stay unread).
    static bool readFoldersOnPaths(const QVScanNodePtr &root, const std::vector<std::string> &paths);

    // Folders with more children than this get an index of their names.
    static constexpr size_t indexedFolderSize = 64;

private:
    // The walk down `path`: the last node reached and whether the whole
    // path was.
    // Stops with `unread` raised at a folder whose children are not at
    // hand when `mayRead` is false.
    struct Descent {
        QVScanNodePtr node;
        bool reached = false;
        bool unread = false;
    };
    Descent descend(std::string_view path, bool mayRead);
    using NameIndex = std::unordered_map<std::string_view, QVScanNode *>;
    QVScanNode *childNamed(QVScanNode *folder, std::string_view name, const std::vector<QVScanNode *> &places);
    const NameIndex &indexOf(QVScanNode *folder, const std::vector<QVScanNode *> &places);

    QVScanNodePtr root_;
    std::string rootPath_;
    std::unordered_map<const QVScanNode *, NameIndex> indexes_;
};
