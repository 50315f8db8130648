// Where the installed host executable lies, derived from its uninstall entry.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

inline constexpr wchar_t kHostExecutableName[] = L"B2.exe";

// The "UninstallString" names the uninstaller, perhaps followed by a blank and a two-character
// switch ("C:\Apps\B2\Uninst.exe /U"): its last two characters are dropped, the folder of what
// remains is taken (a root keeps its "\") and "\B2.exe" appended. Empty for an empty value.
std::wstring HostExecutableFromUninstallString(std::wstring_view uninstallString);

}  // namespace kelvane
