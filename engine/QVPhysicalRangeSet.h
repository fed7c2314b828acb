#pragma once
// A set of byte ranges on one device, for counting shared extents once: each
// range added reports how many of its bytes the set did not hold yet.
// Overlapping and touching ranges merge into one, so the set grows with the
// number of separate runs of shared space, not with the files sharing them.

#include <cstddef>
#include <cstdint>
#include <map>

class QVPhysicalRangeSet {
public:
    // Adds [start, start + length) (clipped at the end of the address space)
    // and returns how many of those bytes were not in the set before.
    uint64_t claim(uint64_t start, uint64_t length);

    // Bytes held, and the separate runs they form.
    uint64_t byteCount() const { return bytes_; }
    size_t rangeCount() const { return ranges_.size(); }

private:
    std::map<uint64_t, uint64_t> ranges_; // start -> end, disjoint and never touching
    uint64_t bytes_ = 0;
};
