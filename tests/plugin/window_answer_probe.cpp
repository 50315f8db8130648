/*
 * A background thread polls every host-class top-level window whose program lies in the given
 * folder, then sleeps kAskEveryMs and repeats. Each poll times a WM_NULL sent to the window.
 * Answers are stored under the mutex and copied out by Answers; the destructor sets done_ and
 * joins, so the current round finishes first.
 */
#include "tests/plugin/window_answer_probe.h"

#include <string>
#include <vector>

#include "common/host_location.h"
#include "common/unique_handle.h"

namespace kelvane::testing_host {
namespace {

constexpr DWORD kAskEveryMs = 50;
// Far past any answer a test accepts: a window that takes this long counts as this long.
constexpr UINT kGiveUpAfterMs = 5000;

// Returns an empty path when the process cannot be opened or queried, and the parent of an empty
// path is empty.
std::wstring ImageOfWindowsProcess(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const UniqueHandleObject process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!process || !::QueryFullProcessImageNameW(process.get(), 0, image, &size)) return {};
    return image;
}

std::vector<HWND> HostWindows() {
    std::vector<HWND> windows;
    // With a null parent, FindWindowExW walks the top-level windows after the previous one,
    // starting from the first when given null. The loop stops when it returns null.
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, kHostWindowClass, nullptr));)
        windows.push_back(window);
    return windows;
}

}  // namespace

WindowAnswerProbe::WindowAnswerProbe(std::filesystem::path hostFolder) : hostFolder_(std::move(hostFolder)) {
    thread_ = std::thread([this] {
        while (!done_) {
            for (const HWND window : HostWindows()) {
                // Only the test's own host: others may run beside it.
                const std::filesystem::path image = ImageOfWindowsProcess(window);
                // The image's folder and hostFolder_ are compared as whole strings ignoring case,
                // so the folder must be spelled the way the image path spells it, with no trailing
                // separator.
                if (::lstrcmpiW(image.parent_path().c_str(), hostFolder_.c_str()) == 0) Ask(window);
            }
            ::Sleep(kAskEveryMs);
        }
    });
}

WindowAnswerProbe::~WindowAnswerProbe() {
    // The thread checks done_ only between rounds, so join can wait through a whole round, whose
    // asks may take up to 5 s each.
    done_ = true;
    thread_.join();
}

std::vector<WindowAnswerProbe::Answer> WindowAnswerProbe::Answers() const {
    const std::lock_guard lock(mutex_);
    return answers_;
}

void WindowAnswerProbe::Ask(HWND window) {
    const ULONGLONG start = ::GetTickCount64();
    DWORD_PTR result = 0;
    // WM_NULL does nothing, but it is answered only once the window's thread takes messages.
    // SMTO_NORMAL waits for that for up to kGiveUpAfterMs.
    const bool answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kGiveUpAfterMs, &result) != 0;
    // A window that went away meanwhile says nothing about the wait.
    if (!answered && !::IsWindow(window)) return;
    // A timeout is recorded as exactly the limit rather than as the time measured.
    const DWORD took = answered ? static_cast<DWORD>(::GetTickCount64() - start) : kGiveUpAfterMs;
    const std::lock_guard lock(mutex_);
    answers_.push_back({start, took});
}

}  // namespace kelvane::testing_host
