#pragma once
// What moving the Delete Queue to the Trash frees once the Trash is
// emptied: the queue's amount, less the files that keep their blocks
// because another name of them stays.
//
// A file with several names (hard links) frees its blocks only when every
// name goes. The scan counts such a file once, at the name it met first,
// and never shows its other names; a name outside the scan is never seen
// at all. So the queued items are looked at on disk as they are now: each
// queued file, and every file inside a queued folder (not following
// symbolic links, not crossing into another mount), with its link count
// from statx. A file with more names than the queue holds frees nothing,
// and the blocks the tree counted for it inside the queue come off the
// amount. Both names of a file inside one queued folder free it, as does a
// queued file whose other name lies inside a queued folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVCancellationFlag;

class QVCleanupSavings {
public:
    // A file the queue holds only some names of: those names.
    struct KeptFile {
        std::vector<std::string> queuedNames;
    };

    // The files with names outside the queue among the queued items at
    // `queuedPaths` (standardized, none inside another). Reads the disk:
    // call it on a pool. Stops early, with what it found, once `cancelled`
    // is raised.
    static std::vector<KeptFile> filesKeptByOtherNames(const std::vector<std::string> &queuedPaths,
                                                       const QVCancellationFlag *cancelled = nullptr);

    // `amount` (the sum of the queued items' sizes) less what the tree
    // counts for `kept` inside the queue: `countedSize(path)` answers the
    // size the tree counts at that name, none when it counts nothing there
    // (a name the scan skipped as a second link).
    static uint64_t savings(uint64_t amount, const std::vector<KeptFile> &kept,
                            const std::function<std::optional<uint64_t>(const std::string &path)> &countedSize);
};
