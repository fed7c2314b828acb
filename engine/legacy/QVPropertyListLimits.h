#pragma once
// Bounds for reading property lists from untrusted files. Anything beyond
// them is rejected with an error before it can use much memory or time.

#include <cstdint>

struct QVPropertyListLimits {
    // Largest input accepted, in bytes.
    int64_t maxInputSize = int64_t(1) << 30;
    // Most objects a binary property list may declare, and most values an
    // XML property list may hold.
    uint64_t maxObjectCount = uint64_t(1) << 25;
    // Deepest nesting of values: a scalar counts 1, a container one more
    // than its deepest element.
    int maxDepth = 128;
};
