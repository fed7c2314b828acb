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
// and the blocks the tree counts for it inside the queue come off the
// amount. Both names of a file inside one queued folder free it, as does a
// queued file whose other name lies inside a queued folder.
//
// The same rule tells, once items have moved, which files keep their
// blocks through another name (QVOtherNameHandover counts them there).

#include "cleanup/QVDeleteQueue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVCancellationFlag;

class QVCleanupSavings {
public:
    // A file with several names, and those of its names found among the
    // items looked at.
    struct LinkedFile {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint32_t linkCount = 0;
        std::vector<std::string> names;
    };
    // A file the queue holds only some names of: those names.
    struct KeptFile {
        std::vector<std::string> queuedNames;
    };
    // The size the tree counts at a name, none when it counts nothing
    // there (a name the scan skipped as a second link).
    using CountedSize = std::function<std::optional<uint64_t>(const std::string &path)>;

    // Every file with several names among the items at `paths`
    // (standardized, none inside another). Reads the disk: call it on a
    // pool. Stops early, with what it found, once `cancelled` is raised.
    static std::vector<LinkedFile> linkedFilesIn(const std::vector<std::string> &paths,
                                                 const QVCancellationFlag *cancelled = nullptr);
    // Those of `files` that keep their blocks when only their names inside
    // the items at `gone` (standardized) go.
    static std::vector<KeptFile> keptWhenGone(const std::vector<LinkedFile> &files,
                                              const std::vector<std::string> &gone);
    // The same for one file, the items at `gone` already in a set of
    // standardized paths: none when it frees its blocks or has no name there.
    static std::optional<KeptFile> keptWhenGone(const LinkedFile &file, const QVDeleteQueue::PathSet &gone);
    // The first of `file`'s names the tree counts anything at, and the size
    // it counts there; none when it counts it nowhere.
    static std::optional<std::pair<std::string, uint64_t>> countedAt(const KeptFile &file,
                                                                    const CountedSize &countedSize);
    // The files with names outside the queue among the queued items at
    // `queuedPaths`: keptWhenGone() of linkedFilesIn() of the same items.
    static std::vector<KeptFile> filesKeptByOtherNames(const std::vector<std::string> &queuedPaths,
                                                       const QVCancellationFlag *cancelled = nullptr);

    // For each of the items at `items` (standardized, none inside
    // another), the bytes the tree counts inside it for `kept`: a file
    // counts once, at the first of its names the tree counts anything at.
    static std::vector<uint64_t> keptBytesInside(const std::vector<std::string> &items,
                                                 const std::vector<KeptFile> &kept, const CountedSize &countedSize);

    // `amount` (the sum of the queued items' sizes) less what the tree
    // counts for `kept` inside the queue.
    static uint64_t savings(uint64_t amount, const std::vector<KeptFile> &kept, const CountedSize &countedSize);
};
