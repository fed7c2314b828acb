#pragma once
// The scan results the overview shows: the result of each disk and folder
// row by its location's standardized path, the result the shell regards as
// current, and the saved results handed over at launch. Where a location
// has several saved results, the one with the later scan date is shown
// (the first of equal ones; an undated one always replaces and is always
// replaced). The same scan read again from its database, after a cleanup
// changed it, replaces the result read before.

#include "engine/QVScanNode.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QVOverviewResults {
public:
    const QVScanNodePtr &cachedRoot() const { return cachedRoot_; }
    void setCachedRoot(QVScanNodePtr root) { cachedRoot_ = std::move(root); }
    const QVScanNodeList &restoredRoots() const { return restoredRoots_; }
    void setRestoredRoots(QVScanNodeList roots) { restoredRoots_ = std::move(roots); }

    const std::map<std::string, QVScanNodePtr> &byPath() const { return byPath_; }
    QVScanNodePtr resultAt(const std::string &path) const;
    void setResult(const std::string &path, QVScanNodePtr root) { byPath_[path] = std::move(root); }
    // Whether `root` is still the result shown at `path`, or the current one.
    bool isCurrent(const std::string &path, const QVScanNodePtr &root) const;

    // Shows each of `roots` whose location is not removed, unless its
    // location shows a newer one; answers those now shown, in order.
    QVScanNodeList showNewer(const QVScanNodeList &roots, const std::function<bool(const std::string &)> &isRemoved);
    // The user forgot or deleted `root`: it is no longer held. Answers
    // whether a row showed it (its location's path in `path`).
    bool forget(const QVScanNodePtr &root, std::string &path);
    // Every result held that was read from one of `files` (scan databases).
    QVScanNodeList rootsStoredIn(const std::vector<std::string> &files) const;
    // The location at `path` left the overview.
    void forgetLocation(const std::string &path);

private:
    QVScanNodePtr cachedRoot_;
    QVScanNodeList restoredRoots_;
    std::map<std::string, QVScanNodePtr> byPath_;
};
