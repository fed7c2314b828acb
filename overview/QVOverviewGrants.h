#pragma once
// The overview's access grants and what they allow. A grant names a disk
// or folder the user gave access to; grants are kept in the settings file
// by standardized path and checked at launch. A disk may be scanned when
// it is unlocked (granted in this run, or this user can list and enter
// its top folder, or that is not known yet: the scan then reports what it
// cannot read) and the program has full disk access (always on Linux;
// tests replace the answer).
//
// Grants are asked of the file system on the probe pool, so a disk that
// never answers cannot freeze the window; one that does not answer in time
// is not granted. Completions run on the main thread, and not at all once
// this is gone.

#include "platform/QVError.h"
#include "platform/QVVolumeProbe.h"
#include "settings/QVSettingsFile.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QVOverviewDisks;

class QVOverviewGrants : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The stored grants of disks (`volumes`) or of folders have been
        // checked (or given up on).
        std::function<void(bool volumes)> restored;
        // A disk was granted in this run.
        std::function<void()> volumeGranted;
    };
    using VolumeGrantCompletion = std::function<void(bool retained, const QVError &error)>;

    QVOverviewGrants(QVSettingsFile &defaults, const QVOverviewDisks &disks, Hooks hooks, QObject *parent = nullptr);

    void setProbeTimeout(int milliseconds) { probeTimeout_ = milliseconds; }
    void setFullDiskAccessProvider(std::function<bool()> provider) { fullDiskAccessProvider_ = std::move(provider); }

    bool hasFullDiskAccess() const;
    bool isVolumeUnlocked(const std::string &url) const;
    bool hasCompleteVolumeAccess(const std::string &url) const;

    // The stored grants: kept while they name the same item at their path
    // (a disk that is merely not mounted keeps its grant), dropped when
    // another item is there, the item moved, or access is refused.
    void restoreVolumeGrants();
    void restoreFolderGrants();
    // Whether stored grants are still being checked.
    bool isRestoring() const { return restoresUnderWay_ != 0; }

    // Grants the folder at `url` (once) and stores the grant.
    void retainFolderAccess(const std::string &url, std::function<void()> completion);
    // Grants the disk at `url`, stored under `expectedPath`.
    void retainVolumeAccess(const std::string &url, const std::string &expectedPath,
                            VolumeGrantCompletion completion);

    // Granted locations by standardized path: the path each grant reached.
    const std::map<std::string, std::string> &unlockedVolumes() const { return unlockedVolumes_; }
    const std::map<std::string, std::string> &unlockedFolders() const { return unlockedFolders_; }

    // What the file system says of a stored grant: whether it still holds,
    // and where its item is when it does and can be entered (empty for a
    // disk that is not mounted now). Blocks on a dead mount.
    struct StoredGrantCheck {
        bool holds = false;
        std::string resolvedPath;
    };
    static StoredGrantCheck checkStoredGrant(const std::string &path, const QByteArray &data);

private:
    void restore(const char *key, bool volumes);
    void finishRestoring(const QString &key, bool volumes, const std::vector<std::string> &paths,
                         const QVSettingsFile::PathDictionary &asked,
                         const std::vector<std::optional<StoredGrantCheck>> &checks);
    void storeGrant(const char *key, const std::string &path, const QByteArray &data);

    QVSettingsFile &defaults_;
    const QVOverviewDisks &disks_;
    Hooks hooks_;
    int probeTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    std::function<bool()> fullDiskAccessProvider_;
    std::map<std::string, std::string> unlockedVolumes_;
    std::map<std::string, std::string> unlockedFolders_;
    int restoresUnderWay_ = 0;
};
