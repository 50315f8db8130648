/*
 * Ties each window to its object through GWLP_USERDATA. The link is set at WM_NCCREATE from the
 * creation parameter and cleared at WM_NCDESTROY or by the destructor; after that, messages get
 * default handling.
 */
#include "plugin/window/window_base.h"

#include "common/boundary.h"
#include "common/win32_error.h"

namespace kelvane {

WindowBase::~WindowBase() {
    // A window that outlives its object falls back to DefWindowProcW from here on.
    if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
}

void WindowBase::CreateFor(DWORD extendedStyle, const wchar_t* className, const wchar_t* caption, DWORD style, const RECT& bounds,
                           HWND parent, HMENU menuOrId, HINSTANCE module) {
    // The creation parameter is this base: the procedure reads it back as one, whatever the
    // derived class's other bases.
    if (!::CreateWindowExW(extendedStyle, className, caption, style, bounds.left, bounds.top, bounds.right - bounds.left,
                           bounds.bottom - bounds.top, parent, menuOrId, module, static_cast<WindowBase*>(this)))
        throw Win32Error(L"CreateWindowExW");
}

LRESULT CALLBACK WindowBase::StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<WindowBase*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WindowBase*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, or after the pointer has been cleared, have no
    // object to go to.
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        // self is not used after WindowGone returns, so WindowGone can be the object's last use.
        self->WindowGone();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return Guarded(LRESULT{0}, [&] { return self->HandleMessage(message, wParam, lParam); });
}

}  // namespace kelvane
