/*
 * Sorts each walk entry into one of four outcomes: left out, counted only for a link's blocks,
 * counted but kept closed, or entered. Every outcome rests on isOutsideOrExcluded(), which checks
 * the root's mount boundary and then the exclusion rules.
 */
#include "engine/QVScanScope.h"

QVScanScope::QVScanScope(std::string rootPath, const QVFileFacts &rootFacts, const QVScanSettings &settings)
    : rootPath_(std::move(rootPath))
    , boundary_(rootFacts)
    , mountPoints_(QVMountPointsBelow::read(rootPath_, rootFacts))
    , settings_(settings)
    , rules_(settings.excludedPaths, settings.excludedPatterns)
    , hasRules_(!rules_.isEmpty())
{
}

bool QVScanScope::leavesOut(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isSymbolicLink() || isOutsideOrExcluded(entry);
}

bool QVScanScope::linkBlocksCount(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isSymbolicLink() && !isOutsideOrExcluded(entry);
}

bool QVScanScope::isOutsideOrExcluded(const QVDirectoryWalker::Entry &entry) const
{
    // The boundary check runs first. hasRules_ is worked out once in the constructor, so with no
    // excluded paths or patterns an entry never reaches rule matching against the root path.
    return boundary_.isOutside(entry.facts) || (hasRules_ && rules_.isExcluded(entry.path, rootPath_));
}

bool QVScanScope::staysClosed(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isDirectory() && settings_.leavesOutPackage(entry.name);
}

bool QVScanScope::mayEnter(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isDirectory() && !leavesOut(entry) && !staysClosed(entry);
}
