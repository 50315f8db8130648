// The plug-in's two working folders, both ending in "\": TempPath beside the library, where the
// updater is expected, and AppPath, which holds the settings file and downloaded installers.
#pragma once

#include <string>

namespace kelvane {

// The folder of the library file modulePath, followed by "\Kelvane\".
std::wstring TempPathBeside(const std::wstring& modulePath);

// From Windows Vista on the user's roaming application data followed by "Kelvane\", created
// with its parents when missing (a failure shows later, when the settings are written); on
// older systems, or when the shell cannot name that folder, tempPath itself, left as it is.
std::wstring PrepareAppPath(const std::wstring& tempPath);

}  // namespace kelvane
