/*
 * Merges a new range into the map of disjoint ranges and returns how many of its bytes the set did
 * not hold before.
 */
#include "engine/QVPhysicalRangeSet.h"

#include <algorithm>
#include <limits>

uint64_t QVPhysicalRangeSet::claim(uint64_t start, uint64_t length)
{
    // An end past the top of the address space is clipped to the maximum, so end never wraps below
    // start.
    const uint64_t end = length > std::numeric_limits<uint64_t>::max() - start
        ? std::numeric_limits<uint64_t>::max()
        : start + length;
    if (end == start)
        return 0;
    // The first held range that overlaps or touches the new one.
    auto it = ranges_.upper_bound(start);
    // A held range that ends exactly at start touches the new one, so it is merged too.
    if (it != ranges_.begin() && std::prev(it)->second >= start)
        --it;
    uint64_t mergedStart = start;
    uint64_t mergedEnd = end;
    uint64_t held = 0;
    while (it != ranges_.end() && it->first <= end) {
        const uint64_t overlapStart = std::max(it->first, start);
        const uint64_t overlapEnd = std::min(it->second, end);
        if (overlapEnd > overlapStart)
            held += overlapEnd - overlapStart;
        mergedStart = std::min(mergedStart, it->first);
        mergedEnd = std::max(mergedEnd, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace_hint(it, mergedStart, mergedEnd);
    // With [0,10) held, claiming [5,20) finds 5 bytes held, keeps [0,20) and returns 10.
    const uint64_t added = (end - start) - held;
    bytes_ += added;
    return added;
}
