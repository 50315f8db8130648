// The updater's command line, written by the plug-in when it hands over and read by the updater:
// one place for both sides, so that they cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

inline constexpr wchar_t kInstallCommandWord[] = L"install";

// The positional arguments; a missing one reads as empty text.
struct UpdaterArguments {
    std::wstring installerPath;
    std::wstring expectedHostDigest;  // digest text the installed host executable must have
    std::wstring commandWord;         // "install"
    std::wstring silentFlag;          // any text: silent install
    std::wstring installerDigest;     // digest text of the installer; empty from older plug-ins
};

// The parameter text the plug-in starts the updater with:
//   "<installer path>" "<host digest>" install S "<installer digest>"
// with an empty quoted argument ("") in place of S when the install is not silent. Raises
// std::invalid_argument for a value that would change the split: a double quote, a line break
// or any other control character, or a trailing backslash (which would escape the closing quote).
std::wstring UpdaterParameterText(const std::wstring& installerPath, const std::wstring& expectedHostDigest, bool silent,
                                  const std::wstring& installerDigest);

// From the split command line, program name first.
UpdaterArguments ReadUpdaterArguments(const std::vector<std::wstring>& commandLine);

}  // namespace kelvane
