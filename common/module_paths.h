// The process's executable and the module that contains this code: their paths, and keeping
// this module mapped.
#pragma once

#include <string>

namespace kelvane {

// Full path of the process's executable, however long (for the plug-in, the host's). Raises a
// Win32Error.
std::wstring ProcessExecutablePath();

// Full path of the module that contains this code (the plug-in library, not the host's
// executable), however long and whatever characters its folders' names hold. Raises a
// Win32Error.
std::wstring GetModulePath();

// Keeps the module that contains this code mapped until the process ends, whatever FreeLibrary
// calls follow: for code that may still run after the host frees the library (a stack that
// returns into it, a late callback). Pinning again changes nothing.
void PinThisModule() noexcept;

}  // namespace kelvane
