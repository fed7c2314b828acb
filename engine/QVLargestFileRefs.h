#pragma once
// The largest of the counted files a pass over them offers
// (QVScanData::forEachCountedFile()), at most a limit: the one rule by
// which a list of a subtree's largest files is cut, whether the pass
// walked a tree in memory or read a scan database. The same scan gives
// the same list either way: both passes meet the files in the same order,
// and of files of equal size at the limit the first met stay.

#include "engine/QVScanData.h"

#include <cstdint>
#include <utility>
#include <vector>

class QVLargestFileRefs {
public:
    explicit QVLargestFileRefs(uint64_t limit) : limit_(limit) {}

    void offer(uint64_t size, const QVScanData::FileRef &ref);
    // The files kept, in no particular order (QVScanData::filesOf() turns
    // them into nodes).
    std::vector<QVScanData::FileRef> refs() const;

private:
    struct Entry {
        uint64_t size = 0;
        uint64_t order = 0; // when it was offered
        QVScanData::FileRef ref;
    };
    // Whether `a` leaves before `b`: the smaller, then the later offered.
    static bool leavesFirst(const Entry &a, const Entry &b);

    uint64_t limit_;
    uint64_t offered_ = 0;
    // A heap with the file that leaves first on top.
    std::vector<Entry> heap_;
};
