#pragma once
// What a walk below a scanned root leaves out and what it may enter, the
// same for the scan walk and the source snapshot:
//  - symbolic links are never followed and get no node; only the blocks a
//    link itself occupies count, in the size of the folder that holds it;
//  - items on another mount than the root's are left out with everything
//    below them; the mount points the mount table lists below the root are
//    left alone by the walk without a look at them (see
//    mountPointsBelow()), so that a mount that never answers does not stop
//    it;
//  - excluded paths and items matching an excluded pattern likewise;
//  - a package folder the settings skip is counted as an item of its
//    folder but never entered.
// Prepared once per walk; safe to ask from several threads at once.

#include "engine/QVExclusionRules.h"
#include "engine/QVScanSettings.h"
#include "platform/QVDirectoryWalker.h"
#include "platform/QVMountBoundary.h"
#include "platform/QVMountPointsBelow.h"

#include <string>

class QVScanScope {
public:
    // `rootPath` is standardized; `rootFacts` are the root's own facts.
    QVScanScope(std::string rootPath, const QVFileFacts &rootFacts, const QVScanSettings &settings);

    const std::string &rootPath() const { return rootPath_; }
    // The mount points below the root when the scope was made: a walk
    // leaves them alone (QVDirectoryWalker::leaveMountPointsAlone()).
    const QVMountPointsBelow &mountPointsBelow() const { return mountPoints_; }

    // Left out with everything below it: neither counted nor entered.
    // Symbolic links are always left out (see linkBlocksCount()).
    bool leavesOut(const QVDirectoryWalker::Entry &entry) const;
    // A symbolic link on the root's mount and not excluded: its own blocks
    // are space of the folder that holds it, though it is no item.
    bool linkBlocksCount(const QVDirectoryWalker::Entry &entry) const;
    // A folder counted as an item but not entered (a skipped package).
    // Asked only of entries that are not left out.
    bool staysClosed(const QVDirectoryWalker::Entry &entry) const;
    // Whether the walk enters this entry: a folder neither left out nor
    // kept closed.
    bool mayEnter(const QVDirectoryWalker::Entry &entry) const;

private:
    bool isOutsideOrExcluded(const QVDirectoryWalker::Entry &entry) const;

    std::string rootPath_;
    QVMountBoundary boundary_;
    QVMountPointsBelow mountPoints_;
    QVScanSettings settings_;
    QVExclusionRules rules_;
    bool hasRules_;
};
