#include "common/host_location.h"

namespace kelvane {
namespace {

bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L':'; }

// The folder of a path: up to its last "\" or ":", without that "\" unless it belongs to a
// root ("C:\", or the second of "\\").
std::wstring_view FolderPart(std::wstring_view path) {
    const size_t delimiter = path.find_last_of(L"\\:");
    if (delimiter == std::wstring_view::npos) return {};
    const bool isRootSeparator = delimiter == 0 || IsPathDelimiter(path[delimiter - 1]);
    return path.substr(0, path[delimiter] == L'\\' && !isRootSeparator ? delimiter : delimiter + 1);
}

}  // namespace

std::wstring HostExecutableFromUninstallString(std::wstring_view uninstallString) {
    if (uninstallString.empty()) return {};
    const std::wstring_view program = uninstallString.substr(0, uninstallString.size() < 2 ? 0 : uninstallString.size() - 2);
    return std::wstring(FolderPart(program)) + L"\\" + kHostExecutableName;
}

}  // namespace kelvane
