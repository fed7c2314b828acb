#include "engine/QVLargestFileRefs.h"

#include <algorithm>

bool QVLargestFileRefs::leavesFirst(const Entry &a, const Entry &b)
{
    if (a.size != b.size)
        return a.size < b.size;
    return a.order > b.order;
}

void QVLargestFileRefs::offer(uint64_t size, const QVScanData::FileRef &ref)
{
    const Entry entry{size, offered_++, ref};
    if (limit_ == 0)
        return;
    // std::push_heap keeps the largest by its comparison on top: compared
    // the other way round, the first to leave is there.
    const auto comparison = [](const Entry &a, const Entry &b) { return leavesFirst(b, a); };
    if (heap_.size() == limit_) {
        if (!leavesFirst(heap_.front(), entry))
            return;
        std::pop_heap(heap_.begin(), heap_.end(), comparison);
        heap_.pop_back();
    }
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), comparison);
}

std::vector<QVScanData::FileRef> QVLargestFileRefs::refs() const
{
    std::vector<QVScanData::FileRef> result;
    result.reserve(heap_.size());
    for (const Entry &entry : heap_)
        result.push_back(entry.ref);
    return result;
}
