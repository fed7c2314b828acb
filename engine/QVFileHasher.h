#pragma once
// SHA-256 of files that must still be the very file that was checked.
//
// A file is opened without following a symbolic link and without blocking
// (a FIFO put in its place cannot hang the caller), and is used only when
// the open descriptor shows a regular file with the device, inode, sizes
// and modification time of the check; after reading, the descriptor must
// still show them and the bytes read must be the whole file. Anything else
// (the file vanished, was replaced, grew, shrank, was touched, a read
// failed) gives no digest: a wrong digest could pair a file with a "twin"
// it does not have.

#include "engine/QVFileState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QVFileHasher {
public:
    using Digest = std::array<unsigned char, 32>;

    // Bytes read from each end by hashEnds().
    static constexpr uint64_t endLength = 4096;

    // The state of the item at `path` (not following a symbolic link), or
    // none when it cannot be read.
    static std::optional<QVFileState> stateAtPath(const std::string &path);

    // A cheap signature of the contents for telling files apart: a hash of
    // the first and of the last endLength bytes. Files of up to twice that
    // are read whole, and their signature is then the SHA-256 digest of
    // the contents (`wholeFile` true). Signatures compare only between
    // files of the same byte size.
    struct Ends {
        Digest signature{};
        bool wholeFile = false;
    };
    static std::optional<Ends> hashEnds(const std::string &path, const QVFileState &expected);

    // SHA-256 of the whole contents, read in 1 MiB pieces.
    static std::optional<Digest> hashContents(const std::string &path, const QVFileState &expected);
};
