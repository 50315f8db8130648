#include "updater/waits.h"

#include <algorithm>
#include <vector>

namespace kelvane {
namespace {

// Unsigned difference, so that the 32-bit tick count wrapping after 49.7 days changes nothing.
DWORD MillisecondsSince(DWORD start) { return ::GetTickCount() - start; }

std::vector<HWND> HostWindows() {
    std::vector<HWND> windows;
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, kHostWindowClass, nullptr));)
        windows.push_back(window);
    return windows;
}

struct AskedWindow {
    HWND window;
    DWORD askedAt;
};

}  // namespace

void DelayMs(DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = MillisecondsSince(start);
        ::Sleep(1);
        if (elapsed > milliseconds) return;
    }
}

bool CloseHostWindows(DWORD limitMs) {
    std::vector<AskedWindow> asked;
    for (;;) {
        const std::vector<HWND> open = HostWindows();
        // A window that went is forgotten, so that a new one given its handle is asked in turn.
        std::erase_if(asked, [&](const AskedWindow& entry) { return std::ranges::find(open, entry.window) == open.end(); });
        for (HWND window : open) {
            if (std::ranges::find(asked, window, &AskedWindow::window) != asked.end()) continue;
            ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            asked.push_back({window, ::GetTickCount()});
        }
        if (asked.empty()) return true;
        if (std::ranges::any_of(asked, [&](const AskedWindow& entry) { return MillisecondsSince(entry.askedAt) > limitMs; }))
            return false;
        ::Sleep(1);
    }
}

InstallerWait WaitForInstaller(HANDLE process, DWORD timeoutMs) {
    switch (::WaitForSingleObject(process, timeoutMs)) {
    case WAIT_OBJECT_0: return InstallerWait::Ended;
    case WAIT_TIMEOUT: return InstallerWait::StillRunning;
    default: return InstallerWait::Failed;
    }
}

}  // namespace kelvane
