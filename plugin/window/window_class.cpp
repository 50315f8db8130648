/*
 * Registers a window class with an arrow cursor and the button-face background, and unregisters it
 * when the owner is destroyed.
 */
#include "plugin/window/window_class.h"

#include "common/win32_error.h"

namespace kelvane {

WindowClassRegistration::WindowClassRegistration(HINSTANCE module, const wchar_t* name, WNDPROC procedure, HICON icon)
    : module_(module), name_(name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.hIcon = icon;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw Win32Error(L"RegisterClassExW");
    }
}

WindowClassRegistration::~WindowClassRegistration() { ::UnregisterClassW(name_, module_); }

}  // namespace kelvane
