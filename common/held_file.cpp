/*
 * Repeats a failing attempt, pausing before each retry, only while its error shows another program
 * holding the file.
 */
#include "common/held_file.h"

namespace kelvane {

bool IsMomentaryHold(uint32_t errorCode) noexcept { return errorCode == kSharingViolation || errorCode == kLockViolation; }

uint32_t RetryWhileHeld(const std::function<uint32_t()>& attempt, const std::function<void(uint32_t ms)>& pause) {
    uint32_t result = attempt();
    // At most kHeldFileRetries retries, so eleven attempts and ten pauses in all.
    for (int retry = 0; retry < kHeldFileRetries && IsMomentaryHold(result); ++retry) {
        pause(kHeldFilePauseMs);
        result = attempt();
    }
    return result;
}

}  // namespace kelvane
