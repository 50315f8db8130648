#include "plugin/check/download_policy.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr uint64_t kQuickReadMs = 50;
constexpr uint64_t kSlowReadMs = 250;
constexpr int kFirstRetryPauseMs = 1000;

}  // namespace

void ReadSize::Completed(uint64_t elapsedMs) noexcept {
    if (elapsedMs <= kQuickReadMs) {
        size_ = std::min(size_ * 2, kLargest);
    } else if (elapsedMs >= kSlowReadMs) {
        size_ = std::max(size_ / 2, kSmallest);
    }
}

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
    return std::clamp(kRetryPausesTotalMs - paused, 0, pause);
}

}  // namespace kelvane
