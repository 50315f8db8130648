#include "waits.h"

namespace kelvane {
namespace {

// Unsigned difference, so that the 32-bit tick count wrapping after 49.7 days changes nothing.
DWORD MillisecondsSince(DWORD start) { return ::GetTickCount() - start; }

}  // namespace

void DelayMs(DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = MillisecondsSince(start);
        ::Sleep(1);
        if (elapsed > milliseconds) return;
    }
}

void RequestHostClose() {
    if (HWND window = ::FindWindowW(kHostWindowClass, nullptr)) ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool WaitForHostToClose(DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const bool open = ::FindWindowW(kHostWindowClass, nullptr) != nullptr;
        const DWORD elapsed = MillisecondsSince(start);
        ::Sleep(1);
        if (elapsed > timeoutMs) return false;
        if (!open) return true;
    }
}

InstallerWait WaitForInstaller(HANDLE process, DWORD timeoutMs) {
    switch (::WaitForSingleObject(process, timeoutMs)) {
    case WAIT_OBJECT_0:
        return InstallerWait::Ended;
    case WAIT_TIMEOUT:
        return InstallerWait::StillRunning;
    default:
        return InstallerWait::Failed;
    }
}

}  // namespace kelvane
