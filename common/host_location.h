// The installed host: its executable, its main window, and where it lies by its uninstall entry.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

inline constexpr wchar_t kHostExecutableName[] = L"B2.exe";
// The class of the host's main window, by which the updater finds it and asks it to close.
inline constexpr wchar_t kHostWindowClass[] = L"Becky2MainFrame";

// The "UninstallString" names the uninstaller, perhaps followed by a blank and a two-character
// switch ("C:\Apps\B2\Uninst.exe /U"): its last two characters are dropped, the folder of what
// remains is taken (a root keeps its "\") and "\B2.exe" appended. A value that begins with a
// double quote names the uninstaller between its quotes instead, whatever follows them
// ("\"C:\Program Files (x86)\B2\Uninst.exe\" /U"); empty when that quote is never closed or
// holds nothing. Empty for an empty value.
std::wstring HostExecutableFromUninstallString(std::wstring_view uninstallString);

// The variables an expandable "UninstallString" may hold, each written %NAME% in any letter case.
enum class SystemFolder { ProgramFiles, ProgramFilesX86, SystemDrive, SystemRoot };
inline constexpr std::array<std::pair<std::wstring_view, SystemFolder>, 4> kSystemFolderVariables = {{
    {L"ProgramFiles", SystemFolder::ProgramFiles},
    {L"ProgramFiles(x86)", SystemFolder::ProgramFilesX86},
    {L"SystemDrive", SystemFolder::SystemDrive},
    {L"SystemRoot", SystemFolder::SystemRoot},
}};

// The text with each of those variables replaced by what folderOf gives, which the caller takes
// from the system, never from the environment: the user's own environment variables (which an
// elevated process inherits from the user's profile) must not say where the host lies. Nothing
// for any other variable, a "%" left open, or a folder folderOf cannot name (empty).
std::optional<std::wstring> ExpandSystemFolders(std::wstring_view text,
                                                const std::function<std::wstring(SystemFolder)>& folderOf);

}  // namespace kelvane
