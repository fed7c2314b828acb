/*
 * Decides whether each path names one of the candidate items. Exact string matches settle at once.
 * The remaining paths, together with every candidate, go to QVMountProbe, which reads each one's
 * device, inode and resolved path with readFileIdentity. The answers arrive in the order asked, so
 * the first entries belong to the unknown paths and the rest to the candidates.
 */
#include "overview/QVSameFileLookup.h"

#include "platform/QVFileOperations.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace {

// The path with every symbolic link resolved; the standardized path itself
// when it cannot be resolved (a missing item).
std::string resolvedPath(const std::string &path)
{
    const std::string resolved = QVResolveSymlinks(path);
    // An empty result from QVResolveSymlinks is treated as a failure to resolve.
    return resolved.empty() ? QVStandardizePath(path) : resolved;
}

// What tells one file from another: its device and inode (when it could be
// read) and its path with symbolic links resolved.
struct FileIdentity {
    bool statted = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};

// Blocks on a mount that does not answer.
FileIdentity readFileIdentity(const std::string &path)
{
    FileIdentity identity;
    struct stat facts {};
    // When stat fails, `statted` stays false and the item is told apart by its resolved path
    // alone.
    if (::stat(path.c_str(), &facts) == 0) {
        identity.statted = true;
        identity.device = facts.st_dev;
        identity.inode = facts.st_ino;
    }
    identity.resolved = resolvedPath(path);
    return identity;
}

bool isSameFile(const FileIdentity &a, const FileIdentity &b)
{
    // Device and inode decide only when both items were read. For example, two spellings that both
    // stat to the same device and inode match even if their resolved strings differ. Otherwise the
    // resolved paths must be equal.
    if (a.statted && b.statted && a.device == b.device && a.inode == b.inode)
        return true;
    return a.resolved == b.resolved;
}

} // namespace

void QVSameFileLookup::findListed(const std::vector<std::string> &paths, const std::vector<std::string> &candidates,
                                  int timeoutMs, std::function<void(std::vector<bool>)> completion)
{
    std::vector<bool> listed(paths.size());
    std::vector<size_t> unknown;
    for (size_t index = 0; index < paths.size(); ++index) {
        // Only an exact match of the string is checked here; other spellings wait for the probe.
        listed[index] = std::find(candidates.begin(), candidates.end(), paths[index]) != candidates.end();
        if (!listed[index])
            unknown.push_back(index);
    }
    // With nothing unknown, or no candidate to compare against, the completion runs synchronously
    // and nothing is probed.
    if (unknown.empty() || candidates.empty()) {
        completion(listed);
        return;
    }
    // The unknown paths first, then every candidate.
    std::vector<std::string> asked;
    for (size_t index : unknown)
        asked.push_back(paths[index]);
    asked.insert(asked.end(), candidates.begin(), candidates.end());
    QVMountProbe::ask<FileIdentity>(
        asked, readFileIdentity, timeoutMs,
        [listed, unknown, completion = std::move(completion)](
            std::vector<std::optional<FileIdentity>> identities) mutable {
            // For example, with 2 unknown paths and 3 candidates, entries 0 and 1 are the paths
            // and entries 2 to 4 are the candidates. A path that got no answer stays unlisted, and
            // candidates without an answer are skipped.
            const auto firstCandidate = identities.begin() + std::ptrdiff_t(unknown.size());
            for (size_t position = 0; position < unknown.size(); ++position) {
                const std::optional<FileIdentity> &path = identities[position];
                listed[unknown[position]] =
                    path && std::any_of(firstCandidate, identities.end(), [&](const auto &candidate) {
                        return candidate && isSameFile(*path, *candidate);
                    });
            }
            completion(listed);
        });
}

void QVSameFileLookup::findListed(const std::string &path, const std::vector<std::string> &candidates, int timeoutMs,
                                  std::function<void(bool)> completion)
{
    // The one path becomes a vector of one, so `listed.front()` always exists.
    findListed(std::vector<std::string>{path}, candidates, timeoutMs,
               [completion = std::move(completion)](std::vector<bool> listed) { completion(listed.front()); });
}
