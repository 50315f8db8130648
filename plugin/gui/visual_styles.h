// The common controls 6 look for the plug-in's windows and dialogs. The host process has no
// manifest of its own that asks for it, so the plug-in activates its isolation manifest
// (resource 2 of its module) around every creation of a window or dialog.
#pragma once

#include <windows.h>

namespace kelvane {

// Activates the isolation manifest of the plug-in's module (plugin_module.h) for the lifetime of
// the scope (create the window, run the modal dialog inside it). Never fails: before the module
// is set, or without such a resource, the scope activates nothing and the controls keep the
// classic look.
class CommonControlsScope {
public:
    CommonControlsScope() noexcept;
    ~CommonControlsScope();
    CommonControlsScope(const CommonControlsScope&) = delete;
    CommonControlsScope& operator=(const CommonControlsScope&) = delete;

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

// Releases the context created by the first scope; for the library's unload.
void ReleaseCommonControlsContext() noexcept;

}  // namespace kelvane
