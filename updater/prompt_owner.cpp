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

// The window in front when it belongs to a process that has a main window of the host's class.
HWND HostWindowInFront() {
    const HWND front = ::GetForegroundWindow();
    if (!front) return nullptr;
    const DWORD frontProcess = ProcessOf(front);
    for (HWND host = nullptr; (host = ::FindWindowExW(nullptr, host, kHostWindowClass, nullptr));)
        if (ProcessOf(host) == frontProcess) return front;
    return nullptr;
}

// A tool window without size in the middle of the main screen, where the prompt then opens.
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

PromptOwner::PromptOwner() : owner_(HostWindowInFront()) {
    if (owner_) return;
    own_ = MakeOwnWindow();
    owner_ = own_.get();
}

}  // namespace kelvane
