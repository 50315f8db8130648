// The updater's command line and the checks it passes before anything else happens.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The four positional arguments; a missing one reads as empty text.
struct UpdaterArguments {
    std::wstring installerPath;
    std::wstring expectedHostDigest;
    std::wstring commandWord;
    std::wstring silentFlag;
};

// From the split command line, program name first.
UpdaterArguments ReadUpdaterArguments(const std::vector<std::wstring>& commandLine);

// The file name part of a path: what follows its last "\" or ":".
std::wstring_view FileNamePart(std::wstring_view path);

// Installers of the host have file names that begin with "bk", lower case.
bool IsHostInstallerName(std::wstring_view path);

enum class ArgumentVerdict {
    EndQuietly,        // no installer path: nothing to do, nothing to say
    InstallerMissing,  // no file at the installer path
    NotAnInstaller,    // the file name does not begin with "bk"
    WrongUsage,        // command word not "install", or no expected digest
    Accepted,
};

// Checks in the order in which the failures are reported; fileExists is asked only about a
// non-empty installer path.
ArgumentVerdict CheckArguments(const UpdaterArguments& arguments,
                               const std::function<bool(const std::wstring&)>& fileExists);

// "s" when the silent flag holds any text, else empty.
std::wstring InstallerParameters(const UpdaterArguments& arguments);

}  // namespace kelvane
