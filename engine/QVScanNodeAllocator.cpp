#include "engine/QVScanNodeAllocator.h"

#include "platform/QVFreeMemory.h"
#include "platform/QVSanitizedBuild.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

// Nodes come from slabs of our own, except under a sanitizer, where each
// goes to its allocator so that every use after free is still seen.
#define QV_NODE_SLABS (!QV_SANITIZED_ALLOCATOR)

namespace {

constexpr size_t slotStep = 8;
constexpr size_t sizeClassCount = QVScanNodeAllocator::largestBlock / slotStep;
// Slabs are aligned to their size, so a block finds its slab by masking
// its address.
constexpr size_t slabBytes = 256 * 1024;

struct FreeSlot {
    FreeSlot *next;
};

struct SizeClass;

// The head of a slab; its slots follow. Guarded by its size class's lock.
struct alignas(64) Slab {
    SizeClass *owner = nullptr;
    size_t slotBytes = 0;
    size_t live = 0;           // slots handed out
    size_t untouched = 0;      // offset of the first slot never handed out
    FreeSlot *freeSlots = nullptr;
    // Slabs with room, of one size class.
    Slab *previous = nullptr;
    Slab *next = nullptr;
    bool listed = false;

    bool isFull() const { return !freeSlots && untouched + slotBytes > slabBytes; }
    char *bytes() { return reinterpret_cast<char *>(this); }
};

std::atomic<size_t> reservedSlabBytes{0};

struct SizeClass {
    std::mutex mutex;
    size_t slotBytes = 0;
    Slab *withRoom = nullptr; // slabs with free slots, most recent first
    Slab *spare = nullptr;    // an empty slab kept for the next nodes

    void link(Slab *slab)
    {
        slab->previous = nullptr;
        slab->next = withRoom;
        if (withRoom)
            withRoom->previous = slab;
        withRoom = slab;
        slab->listed = true;
    }

    void unlink(Slab *slab)
    {
        if (slab->previous)
            slab->previous->next = slab->next;
        else
            withRoom = slab->next;
        if (slab->next)
            slab->next->previous = slab->previous;
        slab->previous = slab->next = nullptr;
        slab->listed = false;
    }

    Slab *makeSlab()
    {
        void *memory = std::aligned_alloc(slabBytes, slabBytes);
        if (!memory)
            throw std::bad_alloc();
        reservedSlabBytes.fetch_add(slabBytes, std::memory_order_relaxed);
        auto *slab = new (memory) Slab;
        slab->owner = this;
        slab->slotBytes = slotBytes;
        slab->untouched = sizeof(Slab);
        return slab;
    }

    static void releaseSlab(Slab *slab)
    {
        slab->~Slab();
        std::free(slab);
        reservedSlabBytes.fetch_sub(slabBytes, std::memory_order_relaxed);
    }

    // The spare slab starts afresh, and its pages go back to the system
    // until nodes need them again. Under the lock: a node made from the
    // slab must never see its page dropped.
    static void emptySpare(Slab *slab)
    {
        slab->freeSlots = nullptr;
        slab->untouched = sizeof(Slab);
        QVReleaseWholePages(slab->bytes() + sizeof(Slab), slabBytes - sizeof(Slab));
    }

    void *take()
    {
        std::lock_guard guard(mutex);
        if (!withRoom)
            link(makeSlab());
        Slab *slab = withRoom;
        if (slab == spare)
            spare = nullptr;
        void *slot;
        if (slab->freeSlots) {
            slot = slab->freeSlots;
            slab->freeSlots = slab->freeSlots->next;
        } else {
            slot = slab->bytes() + slab->untouched;
            slab->untouched += slotBytes;
        }
        ++slab->live;
        if (slab->isFull())
            unlink(slab);
        return slot;
    }

    void give(Slab *slab, void *block)
    {
        Slab *released = nullptr;
        {
            std::lock_guard guard(mutex);
            auto *slot = static_cast<FreeSlot *>(block);
            slot->next = slab->freeSlots;
            slab->freeSlots = slot;
            --slab->live;
            if (!slab->listed)
                link(slab);
            if (slab->live == 0) {
                if (!spare) {
                    spare = slab;
                    emptySpare(slab);
                } else {
                    unlink(slab);
                    released = slab;
                }
            }
        }
        if (released)
            releaseSlab(released);
    }
};

std::array<SizeClass, sizeClassCount> &sizeClasses()
{
    // Never destroyed: nodes may be freed by static destructors that run
    // after this one would.
    static auto *classes = [] {
        auto *made = new std::array<SizeClass, sizeClassCount>;
        for (size_t i = 0; i < sizeClassCount; ++i)
            (*made)[i].slotBytes = (i + 1) * slotStep;
        return made;
    }();
    return *classes;
}

size_t sizeClassIndex(size_t bytes)
{
    return bytes == 0 ? 0 : (bytes - 1) / slotStep;
}

} // namespace

void *QVScanNodeAllocator::allocate(size_t bytes)
{
    if (bytes > largestBlock)
        throw std::bad_alloc();
    if (!QV_NODE_SLABS)
        return ::operator new(bytes);
    return sizeClasses()[sizeClassIndex(bytes)].take();
}

void QVScanNodeAllocator::deallocate(void *block)
{
    if (!block)
        return;
    if (!QV_NODE_SLABS) {
        ::operator delete(block);
        return;
    }
    auto *slab = reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(slabBytes - 1));
    slab->owner->give(slab, block);
}

size_t QVScanNodeAllocator::reservedBytes()
{
    return reservedSlabBytes.load(std::memory_order_relaxed);
}

bool QVScanNodeAllocator::usesSlabs()
{
    return QV_NODE_SLABS != 0;
}
