#include "engine/QVSourceSnapshot.h"

#include "engine/QVExclusionRules.h"
#include "engine/QVSourceItemHash.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"

#include <fcntl.h>

QVSourceSnapshot::QVSourceSnapshot(std::string rootPath, const QVScanSettings &settings,
                                   const QVExclusionRules &rules)
    : rootPath_(std::move(rootPath)), settings_(settings), rules_(rules)
{
}

void QVSourceSnapshot::run()
{
    if (const int error = rootPath_.empty() ? ENOENT : QVReadFileFacts(AT_FDCWD, rootPath_.c_str(), rootFacts_)) {
        failed(rootPath_, 0, error);
        return;
    }
    boundary_.emplace(rootFacts_);
    QVDirectoryWalker walker(*this, QVDispatchUtility, QVDirectoryWalker::defaultWorkerCount());
    walker.walk(rootPath_);
}

QVDirectoryWalker::Action QVSourceSnapshot::visit(const QVDirectoryWalker::Entry &entry)
{
    const QVFileFacts &facts = entry.facts;
    if (isLeftOut(entry))
        return Action::SkipDescendants;
    fingerprint_ += QVSourceItemHash(rootPath_, entry.path, QVSourceItemFactsOf(facts));
    ++itemCount_;
    if (facts.isDirectory() && settings_.leavesOutPackage(entry.name))
        return Action::SkipDescendants;
    return Action::Continue;
}

bool QVSourceSnapshot::mayEnter(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isDirectory() && !isLeftOut(entry) && !settings_.leavesOutPackage(entry.name);
}

// Symbolic links, other mounts and excluded items are left out.
bool QVSourceSnapshot::isLeftOut(const QVDirectoryWalker::Entry &entry) const
{
    return entry.facts.isSymbolicLink() || boundary_->isOutside(entry.facts)
        || (!rules_.isEmpty() && rules_.isExcluded(entry.path, rootPath_));
}

QVDirectoryWalker::Action QVSourceSnapshot::failed(std::string_view path, size_t depth, int errorNumber)
{
    (void)depth;
    if (!error_)
        error_ = QVError::fromErrno(errorNumber, QVDisplayString(path));
    return Action::Continue;
}
