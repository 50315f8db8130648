// Which module the plug-in's code lives in: the library, or a test program that links the same
// code. Its windows and dialogs are created with it, and its resources (the isolation manifest,
// the icon) are found in it.
#pragma once

#include <windows.h>

namespace kelvane {

// Set once by the library's attach notification (a test program passes its own module).
void SetPluginModule(HMODULE module) noexcept;

// The module set above, or the process's executable when none was set.
HMODULE PluginModule() noexcept;

// Whether a module was set: before that, nothing of the module's resources is looked for.
bool PluginModuleSet() noexcept;

}  // namespace kelvane
