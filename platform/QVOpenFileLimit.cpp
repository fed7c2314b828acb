/*
 * Lifts this process's soft open-file limit to its hard limit through getrlimit and setrlimit.
 */
#include "platform/QVOpenFileLimit.h"

#include <sys/resource.h>

bool QVRaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // Already at the hard limit: nothing to set.
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
