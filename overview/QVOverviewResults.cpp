/*
 * Keeps the scan result each overview row shows, keyed by the standardized path of the row's
 * location, beside the current result and the results restored at launch. showNewer fills the map
 * from fresh results, while forget and forgetLocation take entries out. rootsStoredIn gathers
 * every held result whose database is among given files, whether it sits in the map, is current or
 * was restored.
 */
#include "overview/QVOverviewResults.h"

#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <set>

namespace {

// Whether `root` is the scan `shown` is a result of, read again from the
// same database (after a cleanup changed it): it then takes the place of
// the result read before, whose figures are out of date.
bool isReadAgain(const QVScanNodePtr &root, const QVScanNodePtr &shown)
{
    // A result read from no database is never counted as read again, since both stores must exist.
    const std::shared_ptr<QVScanStore> store = root->scanStore();
    const std::shared_ptr<QVScanStore> shownStore = shown->scanStore();
    // Equal scan dates alone are not enough: the two databases' paths must standardize to the same
    // one, and a node is never read again of itself.
    return root != shown && store && shownStore && root->scanDate() == shown->scanDate()
        && QVStandardizePath(store->url()) == QVStandardizePath(shownStore->url());
}

} // namespace

QVScanNodePtr QVOverviewResults::resultAt(const std::string &path) const
{
    auto result = byPath_.find(path);
    return result != byPath_.end() ? result->second : nullptr;
}

bool QVOverviewResults::isCurrent(const std::string &path, const QVScanNodePtr &root) const
{
    auto shown = byPath_.find(path);
    // The current result counts wherever it is asked about, even when another result has since
    // taken the row at `path`.
    return (shown != byPath_.end() && shown->second == root) || cachedRoot_ == root;
}

QVScanNodeList QVOverviewResults::showNewer(const QVScanNodeList &roots,
                                            const std::function<bool(const std::string &)> &isRemoved)
{
    QVScanNodeList shown;
    for (const QVScanNodePtr &root : roots) {
        if (!root)
            continue;
        const std::string url = root->url();
        if (url.empty() || isRemoved(url))
            continue;
        const std::string path = QVStandardizePath(url);
        auto existing = byPath_.find(path);
        // The row's result stays when it is dated no earlier, so of two results dated alike the
        // one shown first stays. Example: shown dated 5, new dated 3 is skipped, new dated 7
        // replaces it. When either has no date the test fails and the new one is shown.
        if (existing != byPath_.end() && existing->second && existing->second->scanDate() && root->scanDate()
            && *existing->second->scanDate() >= *root->scanDate() && !isReadAgain(root, existing->second))
            continue;
        byPath_[path] = root;
        shown.push_back(root);
    }
    return shown;
}

bool QVOverviewResults::forget(const QVScanNodePtr &root, std::string &path)
{
    // Dropped from the restored and current results before the row check, so a result no row shows
    // is still let go; `path` is filled even when false is answered.
    std::erase(restoredRoots_, root);
    if (root == cachedRoot_)
        cachedRoot_ = nullptr;
    path = QVStandardizePath(root->url());
    auto shown = byPath_.find(path);
    if (shown == byPath_.end() || shown->second != root)
        return false;
    byPath_.erase(shown);
    return true;
}

QVScanNodeList QVOverviewResults::rootsStoredIn(const std::vector<std::string> &files) const
{
    std::set<std::string> released;
    for (const std::string &file : files)
        released.insert(QVStandardizePath(file));
    // Gathers from all three holders; a result held in more than one of them appears once for
    // each.
    QVScanNodeList roots = restoredRoots_;
    if (cachedRoot_)
        roots.push_back(cachedRoot_);
    for (const auto &[path, root] : byPath_)
        roots.push_back(root);
    std::erase_if(roots, [&released](const QVScanNodePtr &root) {
        const std::shared_ptr<QVScanStore> store = root ? root->scanStore() : nullptr;
        // A result with no database is never among the answer.
        return !store || !released.count(QVStandardizePath(store->url()));
    });
    return roots;
}

void QVOverviewResults::forgetLocation(const std::string &path)
{
    byPath_.erase(path);
    // The current result goes too when it is of this location; the restored results stay.
    if (cachedRoot_ && QVStandardizePath(cachedRoot_->url()) == path)
        cachedRoot_ = nullptr;
}
