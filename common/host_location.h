// The installed host: its executable, its main window, and where it lies by its uninstall entry.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

inline constexpr wchar_t kHostExecutableName[] = L"B2.exe";
// The class of the host's main window, by which the updater finds it and asks it to close.
inline constexpr wchar_t kHostWindowClass[] = L"Becky2MainFrame";

// The "UninstallString" names the uninstaller, perhaps followed by a blank and a two-character
// switch ("C:\Apps\B2\Uninst.exe /U"): its last two characters are dropped, the folder of what
// remains is taken (a root keeps its "\") and "\B2.exe" appended. Empty for an empty value.
std::wstring HostExecutableFromUninstallString(std::wstring_view uninstallString);

}  // namespace kelvane
