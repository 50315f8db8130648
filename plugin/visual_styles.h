// The common controls 6 look for the plug-in's windows and dialogs. The host process has no
// manifest of its own that asks for it, so the plug-in activates its isolation manifest
// (resource 2 of its module) around every creation of a window or dialog.
#pragma once

#include <windows.h>

namespace kelvane {

// The module whose resource 2 is the isolation manifest: set once by the library's attach
// notification (a test program passes its own module). Until then, and when the module has
// no such resource, the scopes below activate nothing and the controls keep the classic look.
void SetPluginModule(HMODULE module) noexcept;

// The module set above, or the process's executable when none was set; the instance for
// the plug-in's windows and dialogs.
HMODULE PluginModule() noexcept;

// Activates the manifest's context for the lifetime of the scope (create the window, run the
// modal dialog inside it). Never fails: without a context the scope does nothing.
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
