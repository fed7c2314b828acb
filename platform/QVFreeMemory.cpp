#include "platform/QVFreeMemory.h"

#include "platform/QVSanitizedBuild.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

// Under a sanitizer every allocation goes to the sanitizer's allocator and
// glibc's heap is never set up: malloc_trim would find nothing to give back
// and would set that heap up itself, which is not safe from two threads at
// once (two scans ending together crashed in it).
void QVReturnFreeMemory()
{
#if !QV_SANITIZED_ALLOCATOR
    ::malloc_trim(0);
#endif
}

void QVReleaseWholePages(void *begin, size_t length)
{
    static const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + length) & ~(pageSize - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}
