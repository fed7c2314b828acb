#pragma once
// Giving memory that is no longer used back to the system.

#include <cstddef>

// The pages the allocator holds but no longer uses. A walk's read-ahead
// leaves its finished listings' memory spread over the allocator's
// per-thread heaps; once the walk is over, that memory would otherwise stay
// with the process for as long as the scan is shown.
void QVReturnFreeMemory();

// The whole pages that lie within [begin, begin + length): their contents
// are dropped, and they read as zeros when next touched.
void QVReleaseWholePages(void *begin, size_t length);
