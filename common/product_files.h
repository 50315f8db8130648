// The plug-in's own files, named once for every program and rule that names them.
#pragma once

#include <string_view>

namespace kelvane {

// The updater, in the "Kelvane" folder beside the library.
inline constexpr std::wstring_view kUpdaterFileName = L"Kelvanew.exe";
// The manifest page as the plug-in decoded it, saved beside the installer for the updater.
inline constexpr std::wstring_view kSavedPageFileName = L"Kelvane-page.txt";
// The settings file, in the data folder.
inline constexpr std::wstring_view kSettingsFileName = L"Kelvane.ini";

}  // namespace kelvane
