/*
 * Computes a folder's fingerprint and item count in one walk that builds no nodes. run() reads the
 * root's facts, builds the scan scope from them, and walks from the root. The walker calls visit()
 * for each entry, mayEnter() before descending, and failed() on errors. The scope must exist
 * before the walk starts, because all three callbacks use it.
 */
#include "engine/QVSourceSnapshot.h"

#include "engine/QVSourceItemHash.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"

#include <fcntl.h>

QVSourceSnapshot::QVSourceSnapshot(std::string rootPath, const QVScanSettings &settings)
    : rootPath_(std::move(rootPath)), settings_(settings)
{
}

void QVSourceSnapshot::run()
{
    QVFileFacts rootFacts;
    // An empty root path is reported as ENOENT through failed() at depth 0, so error_ is set and
    // both figures stay 0.
    if (const int error = rootPath_.empty() ? ENOENT : QVReadFileFacts(AT_FDCWD, rootPath_.c_str(), rootFacts)) {
        failed(rootPath_, 0, error);
        return;
    }
    scope_.emplace(rootPath_, rootFacts, settings_);
    QVDirectoryWalker walker(*this, QVDispatchSnapshot, QVDirectoryWalker::defaultWorkerCount());
    // Mount points that the scope lists below the root are not walked into.
    walker.leaveMountPointsAlone(scope_->mountPointsBelow());
    walker.walk(rootPath_);
}

QVDirectoryWalker::Action QVSourceSnapshot::visit(const QVDirectoryWalker::Entry &entry)
{
    const QVFileFacts &facts = entry.facts;
    if (scope_->leavesOut(entry))
        return Action::SkipDescendants;
    // The sum wraps on overflow, and addition does not depend on order, so the fingerprint is the
    // same whatever order the items come in.
    fingerprint_ += QVSourceItemHash(rootPath_, entry.path, QVSourceItemFactsOf(facts));
    ++itemCount_;
    // An item the scope keeps closed is still hashed and counted, but nothing below it is.
    return scope_->staysClosed(entry) ? Action::SkipDescendants : Action::Continue;
}

bool QVSourceSnapshot::mayEnter(const QVDirectoryWalker::Entry &entry) const
{
    return scope_->mayEnter(entry);
}

QVDirectoryWalker::Action QVSourceSnapshot::failed(std::string_view path, size_t depth, int errorNumber)
{
    // Only the first depth-0 failure is kept. Deeper failures are ignored, and the walk goes on.
    if (depth == 0 && !error_)
        error_ = QVError::fromErrno(errorNumber, QVDisplayString(path));
    return Action::Continue;
}
