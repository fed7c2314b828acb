#pragma once
// A SHA-256 digest kept in a scan database with the state of the file it
// was taken of, and the one rule that says whether it still describes a
// file: the same allocated size and the same modification time.

#include "engine/QVFileHasher.h"
#include "engine/QVFileState.h"

#include <cstdint>

// Two stored dates closer than this (seconds) are the same date.
inline constexpr double QVStoredDateTolerance = 0.001;

inline bool QVStoredDatesMatch(double a, double b)
{
    return a - b < QVStoredDateTolerance && b - a < QVStoredDateTolerance;
}

struct QVStoredDigest {
    QVFileHasher::Digest digest{};
    int64_t allocatedSize = 0;
    // Seconds since 1970; 0 when none was stored.
    double modificationDate = 0;

    // Whether the digest was taken of the file as it is in `state`.
    bool describes(const QVFileState &state) const
    {
        return allocatedSize == int64_t(state.allocatedSize) && modificationDate != 0
            && QVStoredDatesMatch(modificationDate, state.modificationDate());
    }
};
