/*
 * Converts the system clock's epoch offset to fractional seconds through nanoseconds.
 */
#include "platform/QVClock.h"

#include <chrono>

double QVSecondsSince1970()
{
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()) / 1e9;
}
