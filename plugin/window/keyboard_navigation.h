// Tab and the other navigation keys for a window whose messages the host's own loop dispatches:
// that loop knows nothing of our window and would hand Tab to the focused control, where it is
// lost. A message hook on the thread lets the window see its navigation keys first.
#pragma once

#include <windows.h>

namespace kelvane {

class KeyboardNavigation {
public:
    // Installs the hook for the calling thread; throws Win32Error on failure. Serves one window
    // at a time: the newest instance is the one served.
    explicit KeyboardNavigation(HWND window);
    // Removes the hook.
    ~KeyboardNavigation();
    KeyboardNavigation(const KeyboardNavigation&) = delete;
    KeyboardNavigation& operator=(const KeyboardNavigation&) = delete;

    // True when message was a navigation key of the window and has been handled.
    bool Handle(const MSG& message) const;

private:
    static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) noexcept;

    HWND window_;
    HHOOK hook_;
};

}  // namespace kelvane
