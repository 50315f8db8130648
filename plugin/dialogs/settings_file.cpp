/*
 * Reads and writes string values in the plug-in's INI settings file, named kSettingsFileName in
 * the application folder, through the system's private profile functions.
 */
#include "plugin/dialogs/settings_file.h"

#include <windows.h>

#include "common/errors.h"

namespace kelvane {
namespace {
constexpr DWORD kFirstValueBufferLength = 2048;
}

SettingsFile::SettingsFile(std::wstring appPath)
    : path_(std::move(appPath) + L"\\" + std::wstring(kSettingsFileName)) {}

std::wstring SettingsFile::Read(const SettingKey& setting) const {
    const std::wstring section(setting.section), key(setting.key), fallback(setting.defaultValue);
    // A value that fills the buffer may have been cut: read it again with room to spare.
    for (DWORD size = kFirstValueBufferLength;; size *= 2) {
        std::wstring value(size, L'\0');
        // A missing key yields setting.defaultValue.
        const DWORD length =
            ::GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), value.data(), size, path_.c_str());
        // A cut value comes back as size - 1 characters. With 2048, a length of 2047 doubles the
        // buffer to 4096 and reads again, while 2046 or less is whole.
        if (length + 1 < size) {
            value.resize(length);
            return value;
        }
    }
}

void SettingsFile::Write(const SettingKey& setting, std::wstring_view value) const {
    const std::wstring section(setting.section), key(setting.key), text(value);
    // A failed write throws with the file's path in the message.
    if (!::WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), path_.c_str()))
        throw DisplayableError(path_ + L" に書き込めません");
}

}  // namespace kelvane
