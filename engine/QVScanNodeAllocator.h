#pragma once
// Memory for scan nodes. A walk makes millions of small nodes whose sizes
// differ only by the length of their names; the general-purpose allocator
// spends a header and up to 15 bytes of rounding on each. Here nodes of one
// size (in steps of 8 bytes) share slabs carved into slots of that size,
// with no per-node header. A slab goes back to the system as soon as its
// last node is freed (one empty slab per size is kept, its pages given
// back, for the next nodes), so a closed scan does not leave its memory
// behind.
//
// Thread-safe: nodes are made on one thread and freed on any other. Builds
// with a memory sanitizer use the general allocator instead, so that it
// sees every node.

#include <cstddef>

class QVScanNodeAllocator {
public:
    // The largest block handed out: a node with the longest inline name.
    static constexpr size_t largestBlock = 296;

    // At least `bytes`, aligned to 8 bytes; more than largestBlock throws
    // std::bad_alloc.
    static void *allocate(size_t bytes);
    // A block from allocate(), from any thread.
    static void deallocate(void *block);

    // Bytes of slabs held from the system, in use or kept for reuse (0 when
    // the general allocator is used).
    static size_t reservedBytes();
    // Whether blocks come from slabs (false in sanitizer builds).
    static bool usesSlabs();
};
