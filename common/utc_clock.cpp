/*
 * Converts the system clock's FILETIME, 100-nanosecond ticks since 1601, into whole UTC seconds
 * since 1970.
 */
#include "common/utc_clock.h"

#include <windows.h>

namespace kelvane {

UtcSeconds UtcNow() noexcept {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    constexpr int64_t kTicksPerSecond = 10'000'000, kSecondsFrom1601To1970 = 11'644'473'600;
    const int64_t ticks = static_cast<int64_t>(ULARGE_INTEGER{{now.dwLowDateTime, now.dwHighDateTime}}.QuadPart);
    // Dividing first drops the sub-second ticks before the epoch shift is subtracted.
    return ticks / kTicksPerSecond - kSecondsFrom1601To1970;
}

}  // namespace kelvane
