// The settings a check runs with, as they stood when it started: the window hides its settings
// while a check runs, so nothing changes them under it.
#pragma once

#include <string>

namespace kelvane {

struct CheckSettings {
    std::wstring proxyHost, proxyPort, proxyUser, proxyPassword;
    bool periodicCheckOn = false;
    bool silentInstall = false;  // the installer is to run without its screens
};

}  // namespace kelvane
