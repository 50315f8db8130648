// The plug-in's own files, named once for every program and rule that names them.
#pragma once

#include <string_view>

namespace kelvane {

// The updater, in the "Kelvane" folder beside the library.
inline constexpr std::wstring_view kUpdaterFileName = L"Kelvanew.exe";
// The settings file, in the data folder.
inline constexpr std::wstring_view kSettingsFileName = L"Kelvane.ini";

}  // namespace kelvane
