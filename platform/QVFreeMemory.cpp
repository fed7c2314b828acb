#include "platform/QVFreeMemory.h"

#include <malloc.h>

void QVReturnFreeMemory()
{
    ::malloc_trim(0);
}
