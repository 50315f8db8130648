#include "updater/prompt_owner.h"

#include "common/host_location.h"

namespace kelvane {
namespace {

constexpr wchar_t kOwnWindowClass[] = L"KelvanePromptOwner";

DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    return processId;
}

// A main window of the host's class, and the window in front when it belongs to the process of
// one: the prompt then opens over whichever of the host's windows the user is looking at.
HWND HostWindow() {
    const HWND front = ::GetForegroundWindow();
    const DWORD frontProcess = front ? ProcessOf(front) : 0;
    HWND first = nullptr;
    for (HWND host = nullptr; (host = ::FindWindowExW(nullptr, host, kHostWindowClass, nullptr));) {
        if (front && ProcessOf(host) == frontProcess) return front;
        if (!first) first = host;
    }
    return first;
}

// A tool window without size in the middle of the main screen, where the prompt then opens; only
// for a host that has no main window left.
UniqueWindow MakeOwnWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kOwnWindowClass;
    ::RegisterClassW(&windowClass);
    UniqueWindow window(::CreateWindowExW(WS_EX_TOOLWINDOW, kOwnWindowClass, L"Kelvane", WS_POPUP,
                                          ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                                          nullptr, windowClass.hInstance, nullptr));
    if (window) {
        ::ShowWindow(window.get(), SW_SHOWNORMAL);
        ::SetForegroundWindow(window.get());
    }
    return window;
}

}  // namespace

PromptOwner::PromptOwner() : owner_(HostWindow()) {
    if (owner_) return;
    own_ = MakeOwnWindow();
    owner_ = own_.get();
}

}  // namespace kelvane
