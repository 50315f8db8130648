/*
 * Turns version numbers into the check's yes/no decisions and builds its texts by joining fixed
 * wording around the values passed in. Nothing here keeps state: each function answers from its
 * arguments and the build's plug-in number. Both up-to-date texts go through WithPeriodicSentence,
 * which adds its sentence on a new line when periodic checking is on.
 */
#include "plugin/check/check_flow.h"

#include "build_settings.h"

namespace kelvane {
namespace {

constexpr wchar_t kPeriodicSentence[] = L"\r\nKelvaneはBecky!の新しい更新がないか定期的に確認します。";

// Taken by value, so the sentence goes onto a copy and the caller's string is left as it was.
std::wstring WithPeriodicSentence(std::wstring text, bool periodicChecking) {
    if (periodicChecking) text += kPeriodicSentence;
    return text;
}

}  // namespace

// Strictly greater: with the build at 120, a page saying 121 prompts and a page saying 120 does
// not.
bool IsNewerPlugin(int32_t newestPlugin) noexcept { return newestPlugin > settings::kPluginVersionNumber; }

bool IsNewerHost(int32_t installedHost, int32_t newestHost) noexcept { return newestHost > installedHost; }

// With Confirm 500 and a ticked No, a page at 500 stays quiet while one at 501 asks again.
bool StaysQuiet(int32_t confirm, int32_t newestHost, bool declinedWithTick) noexcept {
    return confirm >= newestHost && declinedWithTick;
}

std::wstring InstallerPath(std::wstring_view appPath, const ChosenMirror& mirror) {
    // No separator is added: appPath "C:\Data\" and "setup.exe" give "C:\Data\setup.exe".
    return mirror.B2EXEName.empty() ? std::wstring() : std::wstring(appPath) + mirror.B2EXEName;
}

namespace check_text {

std::wstring NewerPluginPrompt(std::wstring_view newestPlugin) {
    // The note closes with a full-width parenthesis, unlike the release-notes prompt's.
    return L"Kelvaneの最新Ver." + std::wstring(newestPlugin) +
           L"が出ているようです。\r\nWebサイトを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。）";
}

std::wstring ReleaseNotesPrompt(std::wstring_view versionDisplay) {
    return L"Becky!の最新Ver." + std::wstring(versionDisplay) +
           L"が出ているようです。\r\nReadMeを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。)";
}

std::wstring UpToDate(std::wstring_view versionDisplay, bool periodicChecking) {
    return WithPeriodicSentence(L"最新VerのBecky!(" + std::wstring(versionDisplay) + L")であろうと思われます。",
                                periodicChecking);
}

std::wstring QuietlyUpToDate(std::wstring_view versionDisplay, bool periodicChecking) {
    return WithPeriodicSentence(L"最新VerのBecky!は(" + std::wstring(versionDisplay) + L")であろうと思われます。",
                                periodicChecking);
}

std::wstring Downloading(std::wstring_view url) { return std::wstring(url) + L"をダウンロード中です。"; }

std::wstring HostVersionUnreadable(std::wstring_view reason) {
    return L"Becky!のバージョン(FileVersion)が読めません: " + std::wstring(reason);
}

std::wstring PageExpired(std::wstring_view expiryDate, std::wstring_view today) {
    return L"更新情報の有効期限(" + std::wstring(expiryDate) + L")が過ぎているため、中止しました。(今日: " + std::wstring(today) +
           L")";
}

}  // namespace check_text

}  // namespace kelvane
