// The one shape of the plug-in's windows: an object that owns a window of a class registered
// with Procedure(). The static procedure is noexcept; it finds the object the window was created
// for and hands every message to the object's member handler through the boundary, so that no
// failure leaves a window procedure, and no message reaches the object once the window is gone.
#pragma once

#include <windows.h>

namespace kelvane {

class WindowBase {
public:
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Null before the window is created and once it has been destroyed.
    HWND Handle() const noexcept { return window_; }

    // The window procedure of every class whose windows such objects own.
    static WNDPROC Procedure() noexcept { return &StaticProcedure; }

protected:
    WindowBase() = default;
    // Detaches a window that still exists, so that none of its messages reaches a freed object.
    virtual ~WindowBase();

    // Creates the window for this object; throws Win32Error on failure.
    void CreateFor(DWORD extendedStyle, const wchar_t* className, const wchar_t* caption, DWORD style, const RECT& bounds,
                   HWND parent, HMENU menuOrId, HINSTANCE module);

    // A failure raised here is reported by the boundary; the message then gives 0.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // After the window's last message; Handle() is null by then.
    virtual void WindowGone() noexcept {}

    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }

private:
    static LRESULT CALLBACK StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    HWND window_ = nullptr;
};

}  // namespace kelvane
