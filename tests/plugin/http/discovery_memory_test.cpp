/*
 * Tests DiscoveryMemory, the per-check record of proxy sources. A source is detection or a script
 * address. Once a source fails, MayAsk refuses it, and once the shared kTimeMs budget is spent,
 * MayAsk refuses every source. Assigning a fresh value clears the failures, the spent time and the
 * detected script together.
 */
#include "plugin/http/discovery_memory.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

constexpr wchar_t kScript[] = L"http://wpad.corp/proxy.pac";
constexpr wchar_t kOtherScript[] = L"http://config.corp/proxy.pac";

TEST(DiscoveryMemory, AFailedSourceIsNotAskedAgainAndTheOthersShareOneTime) {
    DiscoveryMemory memory;
    EXPECT_TRUE(memory.MayAsk(DiscoveryMemory::kDetection));
    memory.Failed(DiscoveryMemory::kDetection);
    EXPECT_FALSE(memory.MayAsk(DiscoveryMemory::kDetection));
    EXPECT_TRUE(memory.MayAsk(kScript));

    memory.Spent(3000);
    memory.Spent(-5);  // a clock that went back takes nothing
    // 3000 is taken and the negative amount adds nothing, so exactly kTimeMs - 3000 is left.
    EXPECT_EQ(memory.MsLeft(), DiscoveryMemory::kTimeMs - 3000);
    memory.Spent(DiscoveryMemory::kTimeMs);
    // This overdraws the budget by 3000 ms, yet MsLeft reads 0, not a negative number.
    EXPECT_EQ(memory.MsLeft(), 0);
    // Out of time, no source is asked, even one that never failed.
    EXPECT_FALSE(memory.MayAsk(kScript));
    EXPECT_FALSE(memory.MayAsk(kOtherScript));
}

TEST(DiscoveryMemory, ANewCheckStartsAfresh) {
    DiscoveryMemory memory;
    memory.Failed(kScript);
    memory.Spent(DiscoveryMemory::kTimeMs);
    memory.Detected(kOtherScript);
    // Value-assigning an empty memory is the way a new check starts. All three records, the failed
    // script, the spent time and the detected script, must read as new afterwards.
    memory = {};
    EXPECT_TRUE(memory.MayAsk(kScript));
    EXPECT_EQ(memory.MsLeft(), DiscoveryMemory::kTimeMs);
    EXPECT_EQ(memory.DetectedScript(), L"");
}

}  // namespace
}  // namespace kelvane
