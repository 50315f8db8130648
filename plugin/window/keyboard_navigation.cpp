#include "plugin/window/keyboard_navigation.h"

#include "common/boundary.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

KeyboardNavigation* servedNavigation = nullptr;

bool IsShiftDown() noexcept { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }

}  // namespace

KeyboardNavigation::KeyboardNavigation(HWND window)
    : window_(window), hook_(::SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, ::GetCurrentThreadId())) {
    if (!hook_) throw Win32Error(L"SetWindowsHookExW");
    servedNavigation = this;
}

KeyboardNavigation::~KeyboardNavigation() {
    ::UnhookWindowsHookEx(hook_);
    if (servedNavigation == this) servedNavigation = nullptr;
}

bool KeyboardNavigation::Handle(const MSG& message) const {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
    if (!window_ || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) return false;
    // Tab is moved here rather than by IsDialogMessage: a multi-line edit asks for every key
    // and would keep the focus.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && (::GetKeyState(VK_CONTROL) & 0x8000) == 0) {
        if (HWND next = ::GetNextDlgTabItem(window_, ::GetFocus(), IsShiftDown())) ::SetFocus(next);
        return true;
    }
    if (message.message == WM_CHAR && message.wParam == L'\t') return true;  // the beep of a lost Tab
    return ::IsDialogMessageW(window_, const_cast<MSG*>(&message)) != FALSE;
}

LRESULT CALLBACK KeyboardNavigation::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) noexcept {
    Guarded([&] {
        // Only messages taken off the queue: a peek that leaves the message there sees it again.
        if (code != HC_ACTION || wParam != PM_REMOVE || !servedNavigation) return;
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (servedNavigation->Handle(*message)) {
            message->message = WM_NULL;  // handled: the host dispatches nothing
        }
    });
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace kelvane
