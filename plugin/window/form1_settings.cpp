// The window's settings: the settings file to the controls and back, and the interval list.
#include <windows.h>

#include <string>

#include "common/errors.h"
#include "common/integer_text.h"
#include "plugin/settings/password_protection.h"
#include "plugin/settings/setting_values.h"
#include "plugin/settings/settings_file.h"
#include "plugin/window/form1.h"
#include "plugin/window/form1_controls.h"

namespace kelvane {
namespace {

using namespace form1;

// A protected password that no longer unprotects is never taken as the password itself.
constexpr wchar_t kDamagedPasswordLine[] = L"保存されたプロキシのパスワードを読み取れないため、空にしました。";

// A value that cannot be converted takes its key's default, with the reason left in the status
// text: starting the plug-in never fails because of the settings file.
template <class Convert>
auto ReadConverted(const SettingsFile& file, const SettingKey& setting, Convert convert, TForm1& form) {
    try {
        return convert(file.Read(setting));
    } catch (const ConversionError& error) {
        form.AppendStatusLine(error.message());
        return convert(setting.defaultValue);
    }
}

bool ReadBoolean(const SettingsFile& file, const SettingKey& setting, TForm1& form) {
    return ReadConverted(file, setting, ToBoolean, form);
}

}  // namespace

// Each value is applied before the next key is read.
void TForm1::IniRead() {
    const SettingsFile file(AppPath);
    SetText(LabeledEdit1, file.Read(kProxySetting));
    SetText(LabeledEdit2, file.Read(kPortSetting));
    SetText(LabeledEdit3, file.Read(kUserSetting));
    const StoredPassword password = UnprotectPassword(file.Read(kPassSetting));
    SetText(LabeledEdit4, password.password);
    if (password.damaged) AppendStatusLine(kDamagedPasswordLine);
    SetChecked(CheckBox1, ReadBoolean(file, kEveryCheckSetting, *this));
    CheckBox1Click();  // as a tick changed by code
    SetInterval(ReadConverted(file, kDayCheckSetting, ToInt32, *this));
    SetChecked(CheckBox2, ReadBoolean(file, kOldExeEraseSetting, *this));
    SetChecked(CheckBox3, ReadBoolean(file, kSilentSetting, *this));
}

// The check's own keys, CheckTime and Confirm, are left as they are.
void TForm1::SaveSettings() {
    const SettingsFile file(AppPath);
    file.Write(kProxySetting, ProxyHost());
    file.Write(kPortSetting, ProxyPort());
    file.Write(kUserSetting, ProxyUser());
    file.Write(kPassSetting, ProtectPassword(ProxyPassword()));
    file.Write(kEveryCheckSetting, BooleanText(CheckBox1Checked()));
    file.Write(kDayCheckSetting, std::to_wstring(Interval()));
    file.Write(kOldExeEraseSetting, BooleanText(CheckBox2Checked()));
    file.Write(kSilentSetting, BooleanText(CheckBox3Checked()));
}

int TForm1::Interval() const {
    const LRESULT chosen = ::SendMessageW(Control(ComboBox1), CB_GETCURSEL, 0, 0);
    return chosen == CB_ERR ? -1 : static_cast<int>(chosen);
}

// An index outside the list leaves no entry chosen.
void TForm1::SetInterval(int index) {
    HWND comboBox = Control(ComboBox1);
    const LRESULT count = ::SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    ::SendMessageW(comboBox, CB_SETCURSEL, index >= 0 && index < count ? index : -1, 0);
}

std::wstring TForm1::ComboBox1Text() const {
    HWND comboBox = Control(ComboBox1);
    const LRESULT chosen = ::SendMessageW(comboBox, CB_GETCURSEL, 0, 0);
    if (chosen == CB_ERR) return {};
    const LRESULT length = ::SendMessageW(comboBox, CB_GETLBTEXTLEN, chosen, 0);
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(comboBox, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace kelvane
