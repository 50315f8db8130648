#include "updater/waits.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/unique_handle.h"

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

// A host process, opened before its window was asked to close: once the window is gone the
// process may still be writing its files and holding its executable, which the installer replaces.
struct ClosingProcess {
    DWORD id;
    UniqueHandleObject process;
    DWORD askedAt;
};

bool HasEnded(const ClosingProcess& entry) { return ::WaitForSingleObject(entry.process.get(), 0) == WAIT_OBJECT_0; }

// Opened before the close request, so that the id cannot pass to another process meanwhile; a
// process is given the limit from its window asked last. One that cannot be opened is not waited
// for: only its windows are.
void OpenProcessOf(HWND window, std::vector<ClosingProcess>& processes) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    if (id == 0) return;
    const auto known = std::ranges::find(processes, id, &ClosingProcess::id);
    if (known != processes.end()) {
        known->askedAt = ::GetTickCount();
    } else if (UniqueHandleObject process(::OpenProcess(SYNCHRONIZE, FALSE, id)); process) {
        processes.push_back({id, std::move(process), ::GetTickCount()});
    }
}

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
    std::vector<ClosingProcess> processes;
    for (;;) {
        const std::vector<HWND> open = HostWindows();
        // A window that went is forgotten, so that a new one given its handle is asked in turn.
        std::erase_if(asked, [&](const AskedWindow& entry) { return std::ranges::find(open, entry.window) == open.end(); });
        std::erase_if(processes, HasEnded);
        for (HWND window : open) {
            if (std::ranges::find(asked, window, &AskedWindow::window) != asked.end()) continue;
            OpenProcessOf(window, processes);
            ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            asked.push_back({window, ::GetTickCount()});
        }
        if (asked.empty() && processes.empty()) return true;
        const auto overdue = [&](DWORD askedAt) { return MillisecondsSince(askedAt) > limitMs; };
        if (std::ranges::any_of(asked, overdue, &AskedWindow::askedAt) ||
            std::ranges::any_of(processes, overdue, &ClosingProcess::askedAt))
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
