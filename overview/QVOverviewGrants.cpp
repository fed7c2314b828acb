#include "overview/QVOverviewGrants.h"

#include "overview/QVOverviewDisks.h"
#include "platform/QVBookmark.h"
#include "platform/QVMountProbe.h"
#include "platform/QVPath.h"

#include <QPointer>

#include <cerrno>
#include <unistd.h>

namespace {

// Why this user may not list or enter `path`, as the system words it.
QString accessRefusal(const std::string &path)
{
    const int reason = ::access(path.c_str(), R_OK | X_OK) == 0 ? ENOTDIR : errno;
    return QStringLiteral("the system did not activate access to this disk. (%1)").arg(QVErrnoDescription(reason));
}

// What the file system answered about a grant: its data, or why there is none.
struct AccessGrant {
    QByteArray data;
    QVError error;
};

// The grant of the item at `path`, asked on the calling thread (blocks on a
// dead mount): the item examined, then this user's access to it.
AccessGrant askForGrant(const std::string &path, QVBookmark::Kind kind)
{
    AccessGrant grant;
    grant.data = QVBookmark::create(path, kind, &grant.error);
    if (!grant.data.isEmpty() && !QVBookmark::startAccessing(path)) {
        grant.data.clear();
        grant.error = QVError{QVVolumeAccessErrorDomain, 1, accessRefusal(path)};
    }
    return grant;
}

} // namespace

QVOverviewGrants::QVOverviewGrants(QVSettingsFile &defaults, const QVOverviewDisks &disks, Hooks hooks,
                                   QObject *parent)
    : QObject(parent), defaults_(defaults), disks_(disks), hooks_(std::move(hooks))
{
}

// MARK: Whether a disk may be scanned

bool QVOverviewGrants::hasFullDiskAccess() const
{
    return fullDiskAccessProvider_ ? fullDiskAccessProvider_() : true;
}

bool QVOverviewGrants::isVolumeUnlocked(const std::string &url) const
{
    const std::string path = QVStandardizePath(url);
    if (unlockedVolumes_.count(path))
        return true;
    const QVVolumeFigures *figures = disks_.figures(path);
    // A disk whose figures have not arrived (or never will) is tried: the
    // scan itself reports what it cannot read.
    if (!figures || !figures->known)
        return true;
    return figures->readable;
}

bool QVOverviewGrants::hasCompleteVolumeAccess(const std::string &url) const
{
    return isVolumeUnlocked(url) && hasFullDiskAccess();
}

// MARK: Stored grants

void QVOverviewGrants::restoreVolumeGrants()
{
    restore(QVVolumeSecurityBookmarksKey, true);
}

void QVOverviewGrants::restoreFolderGrants()
{
    restore(QVFolderSecurityBookmarksKey, false);
}

// Keys are stored standardized and values that are no grant are dropped at
// once, as neither needs the file system. Whether each grant still holds
// is asked on the probe pool: a granted folder on a dead network mount must
// not hold up the launch. A grant whose item does not answer in time stays
// stored and unused in this run.
void QVOverviewGrants::restore(const char *key, bool volumes)
{
    const QString settingsKey = QLatin1String(key);
    const QVSettingsFile::PathDictionary stored = defaults_.pathDictionaryForKey(settingsKey);
    QVSettingsFile::PathDictionary grants;
    for (const auto &[storedPath, value] : stored) {
        const std::string path = QVStandardizePath(storedPath);
        if (value.typeId() == QMetaType::QByteArray && !path.empty())
            grants.emplace(path, value);
    }
    if (grants != stored)
        defaults_.setPathDictionary(grants, settingsKey);
    if (grants.empty())
        return;
    std::vector<std::string> paths;
    for (const auto &grant : grants)
        paths.push_back(grant.first);
    ++restoresUnderWay_;
    QPointer<QVOverviewGrants> self(this);
    QVMountProbe::ask<StoredGrantCheck>(
        paths, [grants](const std::string &path) { return checkStoredGrant(path, grants.at(path).toByteArray()); },
        probeTimeout_,
        [self, settingsKey, volumes, paths, grants](std::vector<std::optional<StoredGrantCheck>> checks) {
            if (self)
                self->finishRestoring(settingsKey, volumes, paths, grants, checks);
        });
}

void QVOverviewGrants::finishRestoring(const QString &key, bool volumes, const std::vector<std::string> &paths,
                                       const QVSettingsFile::PathDictionary &asked,
                                       const std::vector<std::optional<StoredGrantCheck>> &checks)
{
    std::map<std::string, std::string> &unlocked = volumes ? unlockedVolumes_ : unlockedFolders_;
    // Grants made while the question was out stay as they are.
    QVSettingsFile::PathDictionary current = defaults_.pathDictionaryForKey(key);
    bool dropped = false;
    for (size_t index = 0; index < paths.size(); ++index) {
        const std::string &path = paths[index];
        if (!checks[index])
            continue;
        if (!checks[index]->holds) {
            auto entry = current.find(path);
            if (entry != current.end() && entry->second == asked.at(path)) {
                current.erase(entry);
                dropped = true;
            }
        } else if (!checks[index]->resolvedPath.empty()) {
            unlocked.emplace(path, checks[index]->resolvedPath);
        }
    }
    if (dropped)
        defaults_.setPathDictionary(current, key);
    --restoresUnderWay_;
    hooks_.restored(volumes);
}

QVOverviewGrants::StoredGrantCheck QVOverviewGrants::checkStoredGrant(const std::string &path, const QByteArray &data)
{
    QVError error;
    const auto resolution = QVBookmark::resolve(data, &error);
    // A disk that is not plugged in now keeps its grant for when it is.
    if (!resolution)
        return {QVBookmark::isNotMountedError(error), std::string()};
    if (resolution->stale || QVStandardizePath(resolution->path) != path
        || !QVBookmark::startAccessing(resolution->path))
        return {false, std::string()};
    return {true, resolution->path};
}

// MARK: New grants

void QVOverviewGrants::retainFolderAccess(const std::string &url, std::function<void()> completion)
{
    const std::string path = QVStandardizePath(url);
    if (path.empty() || unlockedFolders_.count(path)) {
        completion();
        return;
    }
    QPointer<QVOverviewGrants> self(this);
    QVMountProbe::ask<AccessGrant>(
        {path}, [](const std::string &asked) { return askForGrant(asked, QVBookmark::Kind::Folder); }, probeTimeout_,
        [self, path, completion = std::move(completion)](std::vector<std::optional<AccessGrant>> grant) {
            if (!self)
                return;
            if (grant.front() && !grant.front()->data.isEmpty()) {
                self->storeGrant(QVFolderSecurityBookmarksKey, path, grant.front()->data);
                self->unlockedFolders_[path] = path;
            }
            completion();
        });
}

void QVOverviewGrants::retainVolumeAccess(const std::string &url, const std::string &expectedPath,
                                          VolumeGrantCompletion completion)
{
    const std::string path = QVStandardizePath(url);
    QPointer<QVOverviewGrants> self(this);
    QVMountProbe::ask<AccessGrant>(
        {path}, [](const std::string &asked) { return askForGrant(asked, QVBookmark::Kind::Disk); }, probeTimeout_,
        [self, path, expectedPath, completion = std::move(completion)](std::vector<std::optional<AccessGrant>> grant) {
            if (!self)
                return;
            // A disk that did not answer in time is not granted; the caller
            // words that as the system not granting access.
            if (!grant.front() || grant.front()->data.isEmpty()) {
                completion(false, grant.front() ? grant.front()->error : QVError{});
                return;
            }
            self->storeGrant(QVVolumeSecurityBookmarksKey, expectedPath, grant.front()->data);
            self->unlockedVolumes_[expectedPath] = path;
            self->hooks_.volumeGranted();
            completion(true, QVError{});
        });
}

void QVOverviewGrants::storeGrant(const char *key, const std::string &path, const QByteArray &data)
{
    QVSettingsFile::PathDictionary stored = defaults_.pathDictionaryForKey(QLatin1String(key));
    stored[path] = data;
    defaults_.setPathDictionary(stored, QLatin1String(key));
}
