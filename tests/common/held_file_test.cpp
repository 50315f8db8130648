/*
 * Drives RetryWhileHeld with a scripted attempt function and a pause function that records pauses
 * instead of sleeping. Only sharing and lock violations are retried, at most 11 attempts with one
 * kHeldFilePauseMs pause between each pair, never more than 2000 ms in all.
 */
#include "common/held_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvane {
namespace {

// The attempts' results in turn, the last one repeated.
struct RetryCase {
    const char* name;
    std::vector<uint32_t> results;
    // The expected number of attempts and the final result returned.
    int attempts;
    uint32_t result;
};

TEST(RetryWhileHeld, RetriesOnlyAHoldAndOnlyForTwoSeconds) {
    // The Win32 value of ERROR_ACCESS_DENIED, a failure that is not retried.
    constexpr uint32_t kAccessDenied = 5;
    const RetryCase cases[] = {
        {"success at once", {0}, 1, 0},
        {"another failure", {kAccessDenied}, 1, kAccessDenied},
        {"a sharing violation that passes", {kSharingViolation, kSharingViolation, 0}, 3, 0},
        {"a lock violation that passes", {kLockViolation, 0}, 2, 0},
        {"a hold that turns into another failure", {kSharingViolation, kAccessDenied}, 2, kAccessDenied},
        {"a hold that lasts", {kSharingViolation}, 11, kSharingViolation},
        {"a hold that passes at the last retry",
         {kLockViolation, kLockViolation, kLockViolation, kLockViolation, kLockViolation, kLockViolation, kLockViolation,
          kLockViolation, kLockViolation, kLockViolation, 0},
         11,
         0},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        uint32_t paused = 0;
        // The index is the attempt count clamped to the last entry, so {kSharingViolation} fails
        // on every attempt. Each pause must be exactly kHeldFilePauseMs.
        const uint32_t result = RetryWhileHeld([&] { return c.results[std::min<size_t>(attempts++, c.results.size() - 1)]; },
                                               [&](uint32_t ms) {
                                                   EXPECT_EQ(ms, kHeldFilePauseMs);
                                                   paused += ms;
                                               });
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(result, c.result);
        // There is one pause between attempts and none after the last: 3 attempts give 2 pauses,
        // 11 give 10.
        EXPECT_EQ(paused, (c.attempts - 1) * kHeldFilePauseMs);
        EXPECT_LE(paused, 2000u);
    }
}

}  // namespace
}  // namespace kelvane
