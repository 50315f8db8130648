// The updater runs elevated from the host's folder, where a library of anybody's could lie: it
// imports only libraries that the system loads from its own folder whatever the search order
// (advapi32, kernel32, msvcrt, shell32, user32), and loads the cryptography library, the
// version reader and the profiles library (the installer's environment) itself, from the system
// folder only. system_libraries.cpp defines their
// functions that the shared code calls, so that the linker takes those instead of imports.
#pragma once

#include <windows.h>

namespace kelvane {

// From here on, libraries this process loads come from the system folder alone. Where the
// system lacks the setting (Windows 7 without its update), nothing changes: every library the
// updater loads itself names the system folder in full then.
void LoadLibrariesFromSystemFolderOnly() noexcept;

// The system folder's library of that name, loaded with LOAD_LIBRARY_SEARCH_SYSTEM32, or by its
// full path in the system folder where that flag is unknown. Raises a Win32Error.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace kelvane
