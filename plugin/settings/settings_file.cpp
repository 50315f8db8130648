#include "plugin/settings/settings_file.h"

#include <windows.h>

#include <algorithm>

#include "common/errors.h"

namespace kelvane {
namespace {

constexpr DWORD kFirstValueBufferLength = 2048;

// No value can hold more characters than the file has bytes.
DWORD LongestPossibleValue(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) || attributes.nFileSizeHigh != 0) return 0;
    return attributes.nFileSizeLow;
}

}  // namespace

SettingsFile::SettingsFile(std::wstring appPath) : path_(std::move(appPath) + L"\\" + std::wstring(kSettingsFileName)) {}

std::wstring SettingsFile::Read(const SettingKey& setting) const {
    const std::wstring section(setting.section), key(setting.key), fallback(setting.defaultValue);
    // A value that fills the buffer may have been cut: read it again with room for the whole
    // file, once, since every reading parses the whole file again.
    for (DWORD size = kFirstValueBufferLength;; size = std::max(size * 2, LongestPossibleValue(path_) + 2)) {
        std::wstring value(size, L'\0');
        const DWORD length =
            ::GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), value.data(), size, path_.c_str());
        if (length + 1 < size) {
            value.resize(length);
            return value;
        }
    }
}

void SettingsFile::Write(const SettingKey& setting, std::wstring_view value) const {
    const std::wstring section(setting.section), key(setting.key), text(value);
    if (!::WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), path_.c_str()))
        throw DisplayableError(path_ + L" に書き込めません");
}

}  // namespace kelvane
