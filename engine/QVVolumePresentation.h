#pragma once
// How the root of a whole-volume scan is shown (in the browser, and in the
// reports that compare it): the names that must stay visible taken out of
// "smaller objects…" groups, and the space the volume uses beyond what the
// scan counted shown as one synthetic "hidden space…" item, so the root
// stands for the volume's used space.
//
// The scanned nodes are never changed: they may be being saved, or shown by
// another browser. The presentation adds its own root and its own copies
// of the groups it changes to the scanned tree (so that holding any node
// shown holds the whole scan); every other node is the scanned one. Shared
// root-level nodes still name the scanned root (or group) as their parent,
// so the browser asks parentOf() for parents.
//
// The figures are those stored with the scan (a fresh scan stores the live
// ones), never today's: a scan opened a month later shows the space as it
// was. Pure over scan nodes, no widgets: it may run on any thread while
// nobody changes the scanned tree.

#include "engine/QVScanNode.h"

#include <functional>
#include <string>
#include <unordered_map>

class QVVolumePresentation {
public:
    // Whether a folder exists at a byte path (asked only for the volume
    // mounted at "/").
    using DirectoryProbe = std::function<bool(const std::string &path)>;
    static bool directoryExists(const std::string &path);

    explicit QVVolumePresentation(QVScanNodePtr scannedRoot, DirectoryProbe probe = directoryExists);

    // The root to show: the scanned root itself for a folder scan, else the
    // presentation's own root.
    const QVScanNodePtr &root() const { return root_; }
    const QVScanNodePtr &scannedRoot() const { return scannedRoot_; }
    bool presentsVolume() const { return root_ != scannedRoot_; }

    // The parent of `node` as shown: the presented root for the root's
    // children, a group's copy for its children, else the stored parent.
    QVScanNode *parentOf(const QVScanNode &node) const;

private:
    void presentVolume(const DirectoryProbe &probe);
    QVScanNodeList rootLevelWithPromotedNames(QVScanNodeList &promoted);
    void addMissingVisibleFolders(QVScanNodeList &entries, const DirectoryProbe &probe) const;
    void accountHiddenSpace(QVScanNodeList &entries);
    void placeUnder(QVScanNode *parent, const QVScanNodeList &children);

    QVScanNodePtr scannedRoot_;
    QVScanNodePtr root_;
    std::unordered_map<const QVScanNode *, QVScanNode *> shownParents_;
};
