#pragma once
// The duplicate groups of the PDF summary: files of its file list that have
// the same contents (the same byte length and digest, whatever blocks each
// copy occupies), checked from the longest length down until six groups
// are known.
//
// A file takes part only while it is the file the scan saw: a regular,
// non-empty file (never followed through a link, never a FIFO or device
// put in its place) with the allocated size and modification date of its
// scan, as for every duplicate search (QVFileIsAsScanned). A digest stored
// in the scan database that still describes the file is used without
// reading it; any other file is read, and then only up to its length, but
// never more than the check's read limit in all: the files of a length
// that would pass it are left unread, unverified and counted as such, and
// shorter lengths still get their turn.
// A clone whose blocks are counted on another file never takes part, nor
// does a reflink copy of another copy of its group (removing it frees
// nothing).

#include "engine/QVScanNode.h"
#include "platform/QVCancellationFlag.h"

#include <cstdint>
#include <vector>

class QVSummaryDuplicateCheck {
public:
    struct Group {
        // The copies in the file list's order.
        QVScanNodeList files;
        // What removing all copies but the largest would free.
        uint64_t saving = 0;
    };
    struct Result {
        // Largest saving first, at most maxGroups.
        std::vector<Group> groups;
        // Candidates left unread because of the read limit.
        uint64_t unverifiedFiles = 0;
        // Bytes read from files.
        uint64_t bytesRead = 0;
    };

    static constexpr size_t maxGroups = 6;

    explicit QVSummaryDuplicateCheck(uint64_t readLimit) : readLimit_(readLimit) {}

    // `files` largest first; a scan database they were read from may hold
    // their digests. Stops early, with what it found, once `cancelled` is
    // raised.
    Result run(const QVScanNodeList &files, const QVCancellationFlag &cancelled) const;

private:
    uint64_t readLimit_;
};
