// The plug-in's own files, named once for every program and rule that names them.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The updater, in the "Kelvane" folder beside the library.
inline constexpr std::wstring_view kUpdaterFileName = L"Kelvanew.exe";
// The manifest page as the plug-in decoded it, saved beside the installer for the updater under
// the installer's name and this ending ("bk270.exe.page.txt"): each installer travels with the
// page that vouched for it, whichever of the user's hosts downloaded it.
inline constexpr std::wstring_view kSavedPageSuffix = L".page.txt";
// The settings file, in the data folder.
inline constexpr std::wstring_view kSettingsFileName = L"Kelvane.ini";

inline std::wstring SavedPagePath(std::wstring_view installerPath) {
    return std::wstring(installerPath) + std::wstring(kSavedPageSuffix);
}

}  // namespace kelvane
