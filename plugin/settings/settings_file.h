// Kelvane.ini in AppPath, read and written through the system's private-profile functions.
// Every access names the file afresh; nothing is cached, so the file is never held open.
#pragma once

#include <string>
#include <string_view>

#include "common/product_files.h"

namespace kelvane {

// One key of the settings file with the value a missing file, section or key reads as.
struct SettingKey {
    std::wstring_view section;
    std::wstring_view key;
    std::wstring_view defaultValue;
};

// In the order in which the settings are loaded into the window and saved from it.
inline constexpr SettingKey kProxySetting{L"Set", L"Proxy", L""};
inline constexpr SettingKey kPortSetting{L"Set", L"Port", L""};
inline constexpr SettingKey kUserSetting{L"Set", L"User", L""};
inline constexpr SettingKey kPassSetting{L"Set", L"Pass", L""};  // protected form
inline constexpr SettingKey kEveryCheckSetting{L"Set", L"EveryCheck", L"True"};
inline constexpr SettingKey kDayCheckSetting{L"Set", L"DayCheck", L"0"};  // index into "7".."1"
inline constexpr SettingKey kOldExeEraseSetting{L"Set", L"OldExeErase", L"True"};
inline constexpr SettingKey kSilentSetting{L"Set", L"Silent", L"True"};
// The longest proxy texts the boxes take. A password is stored protected, some 250 bytes longer
// and a third more as Base64: 1024 characters keep it within the values the file reads back at once.
inline constexpr int kLongestProxyHost = 255;
inline constexpr int kLongestProxyPort = 5;
inline constexpr int kLongestProxyUser = 255;
inline constexpr int kLongestProxyPassword = 1024;
// Kept by the check, never by Save.
inline constexpr SettingKey kCheckTimeSetting{L"Set", L"CheckTime", L"0"};   // file-date stamp
inline constexpr SettingKey kConfirmSetting{L"BeckyVer", L"Confirm", L"1"};  // VersionNumber
inline constexpr SettingKey kPageSerialSetting{L"Set", L"PageSerial", L""};  // highest serial of a page acted on

class SettingsFile {
public:
    // appPath ends in a separator; the file is appPath + "\Kelvane.ini" (two separators in a
    // row, which the file system reads as one).
    explicit SettingsFile(std::wstring appPath);

    const std::wstring& Path() const noexcept { return path_; }

    // The whole value, however long.
    std::wstring Read(const SettingKey& setting) const;

    // Creates the file, section and key as needed. A failure raises a DisplayableError
    // "<path> に書き込めません"; the folder must already exist.
    void Write(const SettingKey& setting, std::wstring_view value) const;

private:
    std::wstring path_;
};

}  // namespace kelvane
