/*
 * Computes the 64-bit FNV-1a hash of one item for a folder's source fingerprint. Each byte is
 * folded in by exclusive or, then multiplication by the prime. The item's path relative to the
 * root goes in first, then one folder-flag byte, then the file size and the modification date's
 * bits, each as eight little-endian bytes. Begin, Append and End split the same computation so
 * that a path can be fed in pieces.
 */
#include "engine/QVSourceItemHash.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t fnvStart = 0x14650FB0739D0383ULL;
constexpr uint64_t fnvPrime = 0x100000001B3ULL;

inline uint64_t mixByte(uint64_t hash, uint8_t byte)
{
    return (hash ^ byte) * fnvPrime;
}

// Every item of a walk ends with two of these: unrolled, each byte costs a
// shift, an exclusive or and a multiplication.
inline uint64_t mixLittleEndian(uint64_t hash, uint64_t value)
{
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        hash = mixByte(hash, uint8_t(value >> (8 * i)));
    return hash;
}

} // namespace

uint64_t QVSourceItemHashBegin()
{
    return fnvStart;
}

uint64_t QVSourceItemHashAppend(uint64_t state, std::string_view bytes)
{
#pragma GCC unroll 4
    for (const char c : bytes)
        state = mixByte(state, uint8_t(c));
    return state;
}

uint64_t QVSourceItemHashEnd(uint64_t state, const QVSourceItemFacts &facts)
{
    state = mixByte(state, facts.isDirectory ? 1 : 0);
    state = mixLittleEndian(state, facts.fileSize);
    // bit_cast hashes the double's exact bits, so a missing date hashes the same as a date of
    // exactly 0.0.
    return mixLittleEndian(state, std::bit_cast<uint64_t>(facts.modificationDate.value_or(0.0)));
}

uint64_t QVSourceItemHash(std::string_view rootPath, std::string_view itemPath, const QVSourceItemFacts &facts)
{
    std::string_view relative = itemPath;
    // The root is removed only when the item path starts with its exact bytes; otherwise the whole
    // item path is hashed. For example, root "/a" and item "/a/b" hash "/b".
    if (relative.substr(0, rootPath.size()) == rootPath)
        relative.remove_prefix(rootPath.size());
    return QVSourceItemHashEnd(QVSourceItemHashAppend(QVSourceItemHashBegin(), relative), facts);
}
