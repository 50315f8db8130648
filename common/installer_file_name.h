// Which installer file names the plug-in may save and hand to the updater. The name comes from
// the manifest page, a text from outside: the download first deletes, then writes, the file it
// names, so only a plain file name of the data folder that is none of the plug-in's own files
// may become a download path; and the updater runs only a program whose name marks it as one of
// the host's installers, so a mirror offering any other name is of no use.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

// The longest file name that Windows file systems store.
inline constexpr size_t kMaxFileNameLength = 255;

// True for a plain Windows file name: not empty nor longer than kMaxFileNameLength, no path
// separator, drive colon, wildcard, quote, redirection or control character, no trailing dot
// or space, no device name (CON, NUL, COM1, COM¹, ...), and none of the plug-in's own files
// ("Kelvane.ini", "Kelvanew.exe") in any letter case.
bool IsSafeInstallerFileName(std::wstring_view name);

// The file name part of a path as the updater takes it: what follows its last "\", "/" or ":",
// each of which Windows takes as a separator.
std::wstring_view FileNamePart(std::wstring_view path);

// The updater's test of the installer path: its file name part begins with "bk", lower case,
// and ends with ".exe" in any letter case: the updater starts it as a program, never through
// the shell's association of another file type.
bool IsHostInstallerName(std::wstring_view path);

// The first rule of a usable installer file name that the name breaks, in this order.
enum class InstallerNameFault { None, NotPlainFileName, NotBeginningWithBk, NotEndingInExe };
InstallerNameFault FindInstallerNameFault(std::wstring_view name);

// A name that the plug-in may save and the updater will run, the one rule for the plug-in, both
// parts of the updater and the publishing tool: safe, and a host installer's name. The updater
// applies it to its argument's file name part, and again to the name its protected copy takes,
// so that no name can lead that copy out of its folder ("bk/../../x/bk270.exe").
bool IsUsableInstallerFileName(std::wstring_view name);

// The updater's test of its installer path: a usable file name part, after a "\" or a drive's
// ":". The plug-in never writes a "/" there; a name behind one ("bk/../bk270.exe") is refused
// rather than split away.
bool IsUsableInstallerPath(std::wstring_view path);

}  // namespace kelvane
