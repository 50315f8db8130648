#include "plugin/check/download_policy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvane {
namespace {

TEST(DownloadPolicy, OnlyAWholeAnswerWithSomethingInItSucceedsAndOnlyATooLargeOneIsThrownAway) {
    const struct {
        AttemptEnd end;
        bool received;
        bool failed, kept;
    } cases[] = {
        {AttemptEnd::Answered, true, false, true},
        {AttemptEnd::Answered, false, true, true},  // empty: a mirror cannot keep the check asking
        {AttemptEnd::Broken, true, true, true},     // cut short or stalled: the digest tells
        {AttemptEnd::Broken, false, true, true},
        {AttemptEnd::TooLarge, true, true, false},
        {AttemptEnd::TooLarge, false, true, false},  // refused on its announced length
        {AttemptEnd::NoMirror, false, true, true},
    };
    for (const auto& row : cases) {
        const AttemptVerdict verdict = JudgeAttempt(row.end, row.received);
        EXPECT_EQ(verdict.failed, row.failed) << static_cast<int>(row.end) << " " << row.received;
        EXPECT_EQ(verdict.keepReceived, row.kept) << static_cast<int>(row.end) << " " << row.received;
    }
}

TEST(DownloadPolicy, GivesUpAfterTheMirrorsThePageCanOfferPlusTwoRetries) {
    const struct {
        int32_t count, highestMirror;
        int64_t attempts;  // failed attempts until the download is given up
    } cases[] = {
        {0, 0, 3},
        {3, 3, 6},
        {5, 2, 5},                                           // fewer mirrors than "count=" says
        {INT32_MAX, 0, 3},                                   // a huge count with one mirror ends all the same
        {INT32_MAX, INT32_MAX - 1, int64_t{INT32_MAX} + 2},  // no overflow in the count
        {-1, 0, 2},
    };
    for (const auto& row : cases) {
        EXPECT_FALSE(DownloadGivenUp(row.attempts - 2, row.count, row.highestMirror)) << row.count;
        EXPECT_TRUE(DownloadGivenUp(row.attempts - 1, row.count, row.highestMirror)) << row.count;
    }
}

TEST(DownloadPolicy, RetriesPauseOneTwoFourSecondsAndTenAtMostInAll) {
    const struct {
        int64_t failedSoFar;
        int pauseMs;
    } rows[] = {{1, 1000}, {2, 2000}, {3, 4000}, {4, 3000}, {5, 0}, {6, 0}, {int64_t{1} << 40, 0}};
    for (const auto& row : rows) EXPECT_EQ(RetryPauseMs(row.failedSoFar), row.pauseMs) << row.failedSoFar;

    // However many mirrors a page names.
    int total = 0;
    for (int64_t failed = 1; failed <= 1000; ++failed) total += RetryPauseMs(failed);
    EXPECT_EQ(total, kRetryPausesTotalMs);
}

}  // namespace
}  // namespace kelvane
