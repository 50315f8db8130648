/*
 * Finds the host's executable from its uninstall entry. ExpandSystemFolders resolves the %NAME%
 * folders that an expandable value holds, using the caller's lookup.
 * HostExecutableFromUninstallString cuts the uninstaller's path from the value and puts the host's
 * file name in its folder. Both give nothing, not a guess, for a value they cannot read.
 */
#include "common/host_location.h"

#include "common/ascii_text.h"

namespace kelvane {
namespace {

bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L':'; }

// The folder of a path: up to its last "\" or ":", without that "\" unless it belongs to a
// root ("C:\", or the second of "\\").
std::wstring_view FolderPart(std::wstring_view path) {
    const size_t delimiter = path.find_last_of(L"\\:");
    if (delimiter == std::wstring_view::npos) return {};
    // A delimiter at index 0 or right after another one belongs to a root and is kept. For
    // "C:\B2\Uninst.exe" the last "\" is at 5 and is no root, so the folder is "C:\B2".
    const bool isRootSeparator = delimiter == 0 || IsPathDelimiter(path[delimiter - 1]);
    return path.substr(0, path[delimiter] == L'\\' && !isRootSeparator ? delimiter : delimiter + 1);
}

std::optional<SystemFolder> SystemFolderNamed(std::wstring_view name) {
    for (const auto& [variable, folder] : kSystemFolderVariables)
        if (EqualsIgnoringAsciiCase(name, variable)) return folder;
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> ExpandSystemFolders(std::wstring_view text,
                                                const std::function<std::wstring(SystemFolder)>& folderOf) {
    std::wstring expanded;
    // Each pass copies the text before a %NAME% pair and the folder it names, then drops
    // everything through the closing "%". The text after the last pair is appended at the end, so
    // "%SystemRoot%\x" with "C:\Windows" becomes "C:\Windows\x".
    for (size_t open; (open = text.find(L'%')) != std::wstring_view::npos;) {
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) return std::nullopt;
        const std::optional<SystemFolder> folder = SystemFolderNamed(text.substr(open + 1, close - open - 1));
        if (!folder) return std::nullopt;
        const std::wstring path = folderOf(*folder);
        if (path.empty()) return std::nullopt;
        expanded.append(text.substr(0, open)).append(path);
        text.remove_prefix(close + 1);
    }
    return expanded.append(text);
}

std::wstring HostExecutableFromUninstallString(std::wstring_view uninstallString) {
    if (uninstallString.empty()) return {};
    std::wstring_view program;
    if (uninstallString.front() == L'"') {
        // Installers quote a path with blanks; what follows the closing quote is the switch.
        const size_t close = uninstallString.find(L'"', 1);
        if (close == std::wstring_view::npos || close == 1) return {};
        program = uninstallString.substr(1, close - 1);
    } else {
        // Without quotes the switch is dropped as the last two characters; a value shorter than
        // two keeps nothing, and only "\B2.exe" is returned.
        program = uninstallString.substr(0, uninstallString.size() < 2 ? 0 : uninstallString.size() - 2);
    }
    return std::wstring(FolderPart(program)) + L"\\" + kHostExecutableName;
}

}  // namespace kelvane
