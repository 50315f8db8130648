// The updater's two long waits, with short deadlines instead of its 120 seconds.
#include "updater/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/process_start.h"
#include "common/unique_handle.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;
using testing::WinePath;

constexpr DWORD kShortDeadlineMs = 300;
// This is the upper bound for every poll and wait that is expected to succeed, so a wait that
// never ends fails the test instead of hanging it.
constexpr DWORD kHangGuardMs = 60000;

// Walks the top-level windows of the host's class, passing the previously found window to
// FindWindowExW until it returns null. The result is 0 when none is open.
size_t HostWindowCount() {
    size_t count = 0;
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, kHostWindowClass, nullptr));) ++count;
    return count;
}

// A stand-in host with its own report file, started once the windows before it are there.
class StartedHost {
public:
    // The window count is taken before starting the host, and the constructor then polls every 20
    // ms, up to kHangGuardMs, until one more window appears. The EXPECT flags a host that never
    // opened its window.
    StartedHost(const ScratchFolder& folder, const std::wstring& name, const std::wstring& options)
        : report_(folder / (name + L".txt")) {
        const size_t before = HostWindowCount();
        process_ = testing::StartProcess(L"\"" + WinePath(OLD_HOST_PATH) + L"\" --report \"" + report_ + L"\" " + options);
        for (DWORD waited = 0; waited < kHangGuardMs && HostWindowCount() == before; waited += 20) ::Sleep(20);
        EXPECT_EQ(HostWindowCount(), before + 1);
    }
    // The process is terminated even if it already ended, and its exit is awaited, so a host left
    // over from one test is not counted by a later one.
    ~StartedHost() {
        ::TerminateProcess(process_.get(), 0);
        testing::WaitForExit(process_.get());
    }
    StartedHost(const StartedHost&) = delete;
    StartedHost& operator=(const StartedHost&) = delete;

    // Ended waits up to kHangGuardMs for the process to end. HasEndedAlready polls with a zero
    // timeout instead, so it tells whether the process was already gone when CloseHostWindows
    // returned.
    bool Ended() const { return ::WaitForSingleObject(process_.get(), kHangGuardMs) == WAIT_OBJECT_0; }
    bool HasEndedAlready() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
    // Counts the "close asked" entries in the host's report. The tests expect exactly 1, meaning
    // each window was asked to close once and not asked again during the wait.
    size_t CloseRequests() const {
        const std::string report = testing::ReadBytes(report_);
        size_t count = 0;
        for (size_t at = report.find("close asked"); at != std::string::npos; at = report.find("close asked", at + 1)) ++count;
        return count;
    }

private:
    std::wstring report_;
    UniqueHandleObject process_;
};

// The assert stops the test if a window of the host class is already open, because that window
// would change what the short wait returns.
TEST(CloseHostWindows, EndsAtOnceWithoutAHost) {
    ASSERT_EQ(HostWindowCount(), 0u);
    EXPECT_TRUE(CloseHostWindows(kShortDeadlineMs));
}

// The second host keeps its window for 500 ms, so the wait must outlast the first host's closing
// without asking either host again.
TEST(CloseHostWindows, ClosesEveryHostWindowAskingEachOnce) {
    const ScratchFolder folder;
    const StartedHost first(folder, L"first", L"");
    const StartedHost second(folder, L"second", L"--close-after-ms 500");

    EXPECT_TRUE(CloseHostWindows(kHangGuardMs));

    for (const StartedHost* host : {&first, &second}) {
        EXPECT_TRUE(host->Ended());
        EXPECT_EQ(host->CloseRequests(), 1u);
    }
}

// A second thread waits on the slow host, which holds its window for 5 s. Once that host logs its
// close request, a late host opens, and the wait must ask that one too before it returns true.
TEST(CloseHostWindows, AlsoClosesAWindowThatOpensDuringTheWait) {
    const ScratchFolder folder;
    const StartedHost slow(folder, L"slow", L"--close-after-ms 5000");
    std::atomic<bool> closed = false;
    std::thread waiting([&] { closed = CloseHostWindows(kHangGuardMs); });
    // The late host starts only after this loop sees the slow host's request, so its window
    // appears while CloseHostWindows is already waiting.
    for (DWORD waited = 0; waited < kHangGuardMs && slow.CloseRequests() == 0; waited += 20) ::Sleep(20);

    const StartedHost late(folder, L"late", L"");
    waiting.join();

    EXPECT_TRUE(closed);
    EXPECT_TRUE(late.Ended());
    EXPECT_EQ(late.CloseRequests(), 1u);
}

// The expected outcome is a false return, the cooperative host ended, the refusing host asked
// once, and its window the only one still open.
TEST(CloseHostWindows, GivesUpWhenOneOfThemKeepsItsWindow) {
    const ScratchFolder folder;
    const StartedHost closing(folder, L"closing", L"");
    const StartedHost refusing(folder, L"refusing", L"--refuse-close");

    EXPECT_FALSE(CloseHostWindows(kShortDeadlineMs));

    EXPECT_TRUE(closing.Ended());
    EXPECT_EQ(refusing.CloseRequests(), 1u);
    EXPECT_EQ(HostWindowCount(), 1u);
}

// The window goes at once, the process only later: the installer must not find the host's
// executable still held.
TEST(CloseHostWindows, WaitsForTheHostProcessAfterItsWindowIsGone) {
    const ScratchFolder folder;
    // In the second case, the 5 s limit lets the window go while the 30 s process is still
    // running, so the call returns false even though the window count is already zero.
    const struct {
        const char* name;
        const wchar_t* options;
        DWORD limitMs;
        bool closed;
    } cases[] = {
        {"ends within the limit", L"--end-after-ms 1500", kHangGuardMs, true},
        // Long enough for the window to go even on a loaded machine, far shorter than the process.
        {"outlives the limit", L"--end-after-ms 30000", 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartedHost host(folder, L"lingering", c.options);

        EXPECT_EQ(CloseHostWindows(c.limitMs), c.closed);

        EXPECT_EQ(HostWindowCount(), 0u);
        // The process must already be gone when the wait succeeds, and must still be running when
        // the wait gives up.
        EXPECT_EQ(host.HasEndedAlready(), c.closed);
        EXPECT_EQ(host.CloseRequests(), 1u);
    }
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
    // A null handle has nothing to wait on, and the expected result is Failed, not StillRunning.
    EXPECT_EQ(WaitForInstaller(nullptr, kShortDeadlineMs), InstallerWait::Failed);
}

TEST(DelayMs, WaitsAtLeastTheGivenTime) {
    const DWORD start = ::GetTickCount();
    DelayMs(50);
    // Subtracting DWORD tick counts stays correct even if the counter wraps between the two
    // readings.
    EXPECT_GT(::GetTickCount() - start, 50u);
}

}  // namespace
}  // namespace kelvane
