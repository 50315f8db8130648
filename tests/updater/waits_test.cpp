// The updater's two long waits, with short deadlines instead of its 120 seconds.
#include "waits.h"

#include <gtest/gtest.h>

#include "common/b2info.h"
#include "common/unique_handle.h"
#include "wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;
using testing::WinePath;

constexpr DWORD kShortDeadlineMs = 300;
constexpr DWORD kHangGuardMs = 60000;

UniqueHandleObject StartHostAndWaitForItsWindow(const std::wstring& options) {
    UniqueHandleObject host = testing::StartProcess(L"\"" + WinePath(OLD_HOST_PATH) + L"\" " + options);
    for (DWORD waited = 0; waited < kHangGuardMs && !::FindWindowW(kHostWindowClass, nullptr); waited += 50) ::Sleep(50);
    EXPECT_TRUE(::FindWindowW(kHostWindowClass, nullptr));
    return host;
}

TEST(WaitForHostToClose, EndsAtOnceWithoutAHost) {
    ASSERT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr);
    RequestHostClose();
    EXPECT_TRUE(WaitForHostToClose(kShortDeadlineMs));
}

TEST(WaitForHostToClose, SeesTheHostCloseWhenAsked) {
    const UniqueHandleObject host = StartHostAndWaitForItsWindow(L"");
    RequestHostClose();
    EXPECT_TRUE(WaitForHostToClose(kHangGuardMs));
    EXPECT_EQ(testing::WaitForExit(host.get()), 0u);
}

TEST(WaitForHostToClose, GivesUpOnAHostThatKeepsItsWindow) {
    const UniqueHandleObject host = StartHostAndWaitForItsWindow(L"--refuse-close");
    RequestHostClose();
    EXPECT_FALSE(WaitForHostToClose(kShortDeadlineMs));
    EXPECT_TRUE(::FindWindowW(kHostWindowClass, nullptr));
    ::TerminateProcess(host.get(), 0);
    testing::WaitForExit(host.get());
}

TEST(WaitForInstaller, TellsARunningInstallerFromAnEndedOne) {
    const ScratchFolder folder;
    const std::wstring installer = folder / L"bk270.exe";
    ASSERT_TRUE(::CopyFileW(WinePath(INSTALLER_PATH).c_str(), installer.c_str(), FALSE));
    testing::WriteBytes(folder / L"installer-mode.txt", "sleep 600000");
    const UniqueHandleObject process = RunElevated(nullptr, installer, L"");
    ASSERT_TRUE(process);

    EXPECT_EQ(WaitForInstaller(process.get(), kShortDeadlineMs), InstallerWait::StillRunning);
    ::TerminateProcess(process.get(), 0);
    EXPECT_EQ(WaitForInstaller(process.get(), kHangGuardMs), InstallerWait::Ended);
    EXPECT_EQ(WaitForInstaller(nullptr, kShortDeadlineMs), InstallerWait::Failed);
}

TEST(DelayMs, WaitsAtLeastTheGivenTime) {
    const DWORD start = ::GetTickCount();
    DelayMs(50);
    EXPECT_GT(::GetTickCount() - start, 50u);
}

}  // namespace
}  // namespace kelvane
