// A window class registered for as long as its owner lives. Unregistering at the end matters:
// the host may free the plug-in right after it exits, and no class may still lead into its code.
#pragma once

#include <windows.h>

namespace kelvane {

class WindowClassRegistration {
public:
    // Throws Win32Error when the class cannot be registered (one that exists already is taken).
    WindowClassRegistration(HINSTANCE module, const wchar_t* name, WNDPROC procedure, HICON icon = nullptr);
    ~WindowClassRegistration();
    WindowClassRegistration(const WindowClassRegistration&) = delete;
    WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

private:
    HINSTANCE module_;
    const wchar_t* name_;
};

}  // namespace kelvane
