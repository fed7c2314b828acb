#pragma once
// The source fingerprint of a folder: the wrapping sum of one 64-bit hash
// per item below it. A folder scan stores the sum and the item count on its
// root; a later snapshot of the folder computes the same two figures to
// tell whether the saved scan is still current.

#include "platform/QVFileFacts.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct QVSourceItemFacts {
    bool isDirectory = false;
    uint64_t fileSize = 0;                     // 0 for non-regular files
    std::optional<double> modificationDate;    // seconds since 1970
};

// FNV-1a (64-bit prime, start value 0x14650FB0739D0383) over: the item's
// standardized path (standardized by the caller: the walk builds standard
// paths) as raw bytes, with the root path's bytes removed from its front
// (so a relative path keeps its leading "/"), one byte for the folder flag, the
// file size as 8 little-endian bytes, the modification date's IEEE-754
// double (0.0 when missing) as 8 little-endian bytes.
uint64_t QVSourceItemHash(std::string_view rootPath, std::string_view itemPath,
                          const QVSourceItemFacts &facts);

// The same hash in pieces, so that a walk hashes each folder's relative path
// once and then only the names below it: QVSourceItemHash is
// QVSourceItemHashEnd(QVSourceItemHashAppend(QVSourceItemHashBegin(),
// relativePath), facts), and appending two pieces equals appending both.
uint64_t QVSourceItemHashBegin();
uint64_t QVSourceItemHashAppend(uint64_t state, std::string_view bytes);
uint64_t QVSourceItemHashEnd(uint64_t state, const QVSourceItemFacts &facts);

// The facts of an item as the walk reads them.
inline QVSourceItemFacts QVSourceItemFactsOf(const QVFileFacts &facts)
{
    return QVSourceItemFacts{facts.isDirectory(), facts.fileSize, facts.modificationDate};
}
