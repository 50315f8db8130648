#include "common/uninstall_entry.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/host_location.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(folder, MAX_PATH + 1);
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
    if (path.ends_with(L'\\')) path.pop_back();
    return path;
}

// As the system names them, never as the environment says (the shell reads the program folders
// from the machine's registry).
std::wstring SystemFolderPath(SystemFolder folder) {
    switch (folder) {
    case SystemFolder::ProgramFiles: return WithoutTrailingSeparator(GetSpecialFolder(CSIDL_PROGRAM_FILES));
    case SystemFolder::ProgramFilesX86: return WithoutTrailingSeparator(GetSpecialFolder(CSIDL_PROGRAM_FILESX86));
    case SystemFolder::SystemDrive: {
        const std::wstring windows = WindowsFolder();
        return windows.size() >= 2 && windows[1] == L':' ? windows.substr(0, 2) : std::wstring();
    }
    case SystemFolder::SystemRoot: return WithoutTrailingSeparator(WindowsFolder());
    }
    return {};
}

// The value in one view of the registry; empty when the key or the value is missing or unreadable.
std::wstring ReadUninstallStringInView(REGSAM view) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostUninstallKey, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) return {};
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), kUninstallStringValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw DisplayableError(kUninstallEntryNotText);

    // One spare character, so that a value stored without its terminating null still ends in one.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (::RegQueryValueExW(key.get(), kUninstallStringValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
        ERROR_SUCCESS)
        return {};
    std::wstring value(buffer.data(), ::wcsnlen(buffer.data(), bytes / sizeof(wchar_t)));
    if (type != REG_EXPAND_SZ) return value;
    std::optional<std::wstring> expanded = ExpandSystemFolders(value, SystemFolderPath);
    if (!expanded) throw DisplayableError(kUninstallEntryVariableRefused);
    return *std::move(expanded);
}

}  // namespace

std::wstring ReadHostUninstallString() {
    // The 32-bit host's installer registers it in the 32-bit view; an installer that runs as a
    // 64-bit program writes the 64-bit one.
    std::wstring value = ReadUninstallStringInView(KEY_WOW64_32KEY);
    return value.empty() ? ReadUninstallStringInView(KEY_WOW64_64KEY) : value;
}

std::wstring FindHostExecutable() { return HostExecutableFromUninstallString(ReadHostUninstallString()); }

}  // namespace kelvane
