// The window that owns the elevation prompt, as the unelevated part hands it to the shell. Wine
// shows no prompt: that it then opens in front only Windows shows (docs/windows-checks.md).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

struct RecordedOwner {
    uintptr_t window = 0;
    DWORD processId = 0;
};

// A visible window of the test's own, standing for any other program the user turned to.
UniqueWindow OtherProgramsWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.lpszClassName = L"KelvaneTestOtherProgram";
    ::RegisterClassW(&windowClass);
    UniqueWindow window(::CreateWindowExW(0, windowClass.lpszClassName, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                          100, nullptr, nullptr, nullptr, nullptr));
    return window;
}

// True once the window has stayed in front for half a second: a host that has just started may
// still be activating its own window.
bool BringToFront(HWND window) {
    for (DWORD waited = 0, steady = 0; waited < kHangGuardMs; waited += 50) {
        if (::GetForegroundWindow() != window) {
            ::SetForegroundWindow(window);
            steady = 0;
        } else if ((steady += 50) >= 500) {
            return true;
        }
        ::Sleep(50);
    }
    return false;
}

// The older host installed and running, and its installer downloaded.
class PromptOwnerTest : public UpdaterRunTest {
protected:
    void SetUp() override {
        UpdaterRunTest::SetUp();
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller();
        host_ = testing::StartProcess(L"\"" + Host() + L"\"");
        ASSERT_TRUE(WaitForHostWindow());
        ::WaitForInputIdle(host_.get(), kHangGuardMs);
    }

    // An update run as the plug-in starts it, with that window in front.
    RecordedOwner RunWith(HWND inFront) {
        EXPECT_TRUE(BringToFront(inFront));
        const std::wstring record = folder_ / L"prompt-owner.txt";
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_PROMPT_OWNER", record.c_str());
        RunAsThePlugInDoes(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                InstallerDigest(DigestAlgorithm::Md5)));
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_PROMPT_OWNER", nullptr);
        // The newer host, restarted as the unelevated part ends, is not left for the next test.
        EXPECT_TRUE(WaitForHostWindow());
        EndRunningHosts();
        RecordedOwner owner;
        std::istringstream(testing::ReadBytes(record)) >> owner.window >> owner.processId;
        return owner;
    }

    UniqueHandleObject host_;
};

TEST_F(PromptOwnerTest, IsTheHostsWindowWhenTheHostIsInFront) {
    const HWND hostWindow = ::FindWindowW(kHostWindowClass, nullptr);
    DWORD hostProcess = 0;
    ::GetWindowThreadProcessId(hostWindow, &hostProcess);

    const RecordedOwner owner = RunWith(hostWindow);

    EXPECT_EQ(owner.window, reinterpret_cast<uintptr_t>(hostWindow));
    EXPECT_EQ(owner.processId, hostProcess);
}

TEST_F(PromptOwnerTest, IsTheHostsMainWindowWhenAnotherProgramIsInFront) {
    const HWND hostWindow = ::FindWindowW(kHostWindowClass, nullptr);
    DWORD hostProcess = 0;
    ::GetWindowThreadProcessId(hostWindow, &hostProcess);
    const UniqueWindow other = OtherProgramsWindow();
    ASSERT_TRUE(other);

    const RecordedOwner owner = RunWith(other.get());

    EXPECT_EQ(owner.window, reinterpret_cast<uintptr_t>(hostWindow));
    EXPECT_EQ(owner.processId, hostProcess) << "the prompt's owner is the host's, whose taskbar button the user knows";
}

}  // namespace
}  // namespace kelvane::testing_updater
