// A file that another process holds for a moment, as a real-time scanner looks at a fresh file:
// the digest's open and the move wait for it, the plug-in's way handling its window's messages
// meanwhile. A file held for good: file_digest_test.cpp.
#include "common/held_file_access.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/file_digest.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;

constexpr DWORD kMomentMs = 500;
constexpr wchar_t kOneByteMd5[] = L"0CC175B9C0F1B6A831C399E269772661";  // "a"

int timerCalls = 0;
void CALLBACK CountTimerCall(HWND, UINT, UINT_PTR, DWORD) { ++timerCalls; }

TEST(HeldFile, TheDigestWaitsForItSleepingOrHandlingMessages) {
    const ScratchFolder folder;
    const std::wstring path = folder / L"bk270.exe";
    testing::WriteBytes(path, "a");
    for (const bool pump : {false, true}) {
        SCOPED_TRACE(pump ? "pumping" : "sleeping");
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, CountTimerCall);
        timerCalls = 0;
        const UniqueHandleObject holder = testing::HoldFileInAnotherProcess(path, kMomentMs);
        EXPECT_EQ(FileDigest(path, pump), kOneByteMd5);
        ::KillTimer(nullptr, timer);
        if (pump) {
            EXPECT_GE(timerCalls, 3) << "the window's messages are handled while the file is held";
        } else {
            EXPECT_EQ(timerCalls, 0);
        }
        testing::WaitForExit(holder.get());
    }
}

// The finished download, held as it is closed. (A target held for replacing fails with
// ERROR_ACCESS_DENIED, no hold: another host's copy, which the digest then judges.)
TEST(HeldFile, TheMoveWaitsForItsSource) {
    const ScratchFolder folder;
    const std::wstring from = folder / L"partial", to = folder / L"bk270.exe";
    testing::WriteBytes(from, "a");
    testing::WriteBytes(to, "old");
    const UniqueHandleObject holder = testing::HoldFileInAnotherProcess(from, kMomentMs);
    EXPECT_TRUE(MoveFileWhenFree(from, to, MOVEFILE_REPLACE_EXISTING, PumpingPause(nullptr))) << ::GetLastError();
    testing::WaitForExit(holder.get());
    EXPECT_EQ(testing::ReadBytes(to), "a");
}

}  // namespace
}  // namespace kelvane
