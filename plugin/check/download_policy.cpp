/*
 * Applies the download's rules: judges how an attempt ended, decides when failures end it, and
 * spaces retries with doubling pauses capped by a shared total.
 */
#include "plugin/check/download_policy.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr int kFirstRetryPauseMs = 1000;

}  // namespace

AttemptVerdict JudgeAttempt(AttemptEnd end, bool anythingReceived) noexcept {
    const bool keep = end != AttemptEnd::TooLarge;
    return {end != AttemptEnd::Answered || !anythingReceived, keep};
}

bool DownloadGivenUp(int64_t failedBefore, int32_t count, int32_t highestMirror) noexcept {
    return failedBefore > int64_t{std::min(count, highestMirror)} + 1;
}

int RetryPauseMs(int64_t failedSoFar) noexcept {
    int pause = kFirstRetryPauseMs, paused = 0;
    for (int64_t n = 1; n < failedSoFar && paused < kRetryPausesTotalMs; ++n) {
        paused += pause;
        pause *= 2;
    }
    // Gives what is left of the total, at most the next doubled pause. For example, 4 failures
    // gives 3000 ms (7000 already paused), and 5 gives 0.
    return std::clamp(kRetryPausesTotalMs - paused, 0, pause);
}

}  // namespace kelvane
