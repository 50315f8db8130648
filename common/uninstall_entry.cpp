#include "common/uninstall_entry.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/errors.h"
#include "common/host_location.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

std::wstring ExpandEnvironment(const std::wstring& text) {
    const DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (length == 0) return text;
    std::wstring expanded(length, L'\0');
    if (::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), length) == 0) return text;
    expanded.resize(::wcsnlen(expanded.c_str(), length));
    return expanded;
}

}  // namespace

std::wstring ReadHostUninstallString() {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS)
        return {};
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
    return type == REG_EXPAND_SZ ? ExpandEnvironment(value) : value;
}

std::wstring FindHostExecutable() { return HostExecutableFromUninstallString(ReadHostUninstallString()); }

}  // namespace kelvane
