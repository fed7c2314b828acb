#include "platform/QVFreeMemory.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

void QVReturnFreeMemory()
{
    ::malloc_trim(0);
}

void QVReleaseWholePages(void *begin, size_t length)
{
    static const uintptr_t pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + length) & ~(pageSize - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}
