#pragma once
// The figures a saved folder scan keeps of its folder (the source
// fingerprint and item count that a snapshot of the folder is compared
// with, to tell whether the folder changed since the scan), kept true
// across the program's own changes to the folder: moving items to the Trash
// and bringing them back.
//
// Just before such a change a snapshot of the folder is taken. When it
// matches the stored figures, nobody else has changed the folder since the
// scan, and once the change is done the snapshot of the folder as it is
// then is stored in their place: the saved scan, which the cleanup updated
// itself, is not taken for out of date. A folder that had changed before
// keeps its stored figures, so that change is still seen, as does a scan
// the cleanup could not update (its marks failed). A disk's scan is never
// snapshotted.
//
// Snapshots walk the whole folder: use this on a pool. A snapshot that
// takes longer than its time counts as no answer (a folder holding a
// mount that no longer answers): the change goes ahead, and the stored
// figures stay as they are.

#include "engine/QVScanSettings.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QVScanStore;

class QVSourceFigures {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    // For the scan saved in `store`, its folder snapshotted with `settings`
    // (the user's scan settings, as the overview checks saved scans with
    // them); without settings it does nothing.
    QVSourceFigures(std::shared_ptr<QVScanStore> store, std::optional<QVScanSettings> settings,
                    std::chrono::milliseconds timeout = defaultTimeout);

    // Before the change: notes whether the folder is as the scan stored it.
    void checkBeforeChange();
    // After the change: when the folder was as stored before it, stores
    // the figures of the folder as it is now. Whether it did.
    bool storeAfterChange();

private:
    struct Figures {
        uint64_t fingerprint = 0;
        uint64_t itemCount = 0;
    };
    // The snapshot of the folder at `path`; none when it failed or did not
    // answer in time.
    std::optional<Figures> snapshot(const std::string &path) const;

    std::shared_ptr<QVScanStore> store_;
    std::optional<QVScanSettings> settings_;
    std::chrono::milliseconds timeout_;
    // The folder, when it was as stored before the change.
    std::optional<std::string> unchangedFolder_;
};
