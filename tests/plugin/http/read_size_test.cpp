/*
 * These tests check that ReadSize picks each read's size from how long the earlier reads took.
 * Completed feeds in each read's elapsed milliseconds, and Next gives the size for the following
 * read.
 */
#include "plugin/http/read_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kelvane {
namespace {

// Traced: the size starts at 8 KiB. A read of 50 ms or less doubles it, 250 ms or more halves it,
// and anything between leaves it unchanged. It stays within 8 KiB to 1 MiB. Seven quick reads give
// 8 KiB × 2^7 = 1 MiB, an eighth stays there, and a stall then halves it to 512 KiB.
TEST(ReadSize, ReadsGrowAfterQuickOnesAndShrinkAfterSlowOnesWithinTheirBounds) {
    const struct {
        const char* what;
        std::vector<uint64_t> elapsedMs;
        uint32_t next;
    } cases[] = {
        {"the first read", {}, 8 * 1024},
        {"quick", {50}, 16 * 1024},
        {"neither quick nor slow", {51, 249}, 8 * 1024},
        {"slow at the smallest", {250}, 8 * 1024},
        {"quick then slow", {0, 0, 250}, 16 * 1024},
        {"up to the largest", {0, 0, 0, 0, 0, 0, 0}, 1024 * 1024},
        {"no further", {0, 0, 0, 0, 0, 0, 0, 0}, 1024 * 1024},
        {"a stall after the largest", {0, 0, 0, 0, 0, 0, 0, 60000}, 512 * 1024},
    };
    for (const auto& row : cases) {
        // A fresh ReadSize is made for each row, so that no history carries over from one row to
        // the next.
        ReadSize size;
        for (const uint64_t elapsed : row.elapsedMs) size.Completed(elapsed);
        EXPECT_EQ(size.Next(), row.next) << row.what;
    }
}

}  // namespace
}  // namespace kelvane
