// Which installer file names the plug-in may save and hand to the updater. The name comes from
// the manifest page, a text from outside: the download first deletes, then writes, the file it
// names, so only a plain file name of the data folder that is none of the plug-in's own files
// may become a download path.
#pragma once

#include <string_view>

namespace kelvane {

// True for a plain Windows file name: not empty, no path separator, drive colon, wildcard,
// quote, redirection or control character, no trailing dot or space, no device name (CON,
// NUL, COM1, ...), and none of the plug-in's own files ("Kelvane.ini", "Kelvanew.exe") in any
// letter case.
bool IsSafeInstallerFileName(std::wstring_view name);

}  // namespace kelvane
