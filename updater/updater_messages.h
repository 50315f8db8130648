// The updater's console texts, exactly as the user sees them.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::messages {

// The first line the elevated part writes, before its arguments are read.
inline constexpr wchar_t kStart[] = L"Kelvane";
inline constexpr wchar_t kWrongUsage[] = L"使い方が間違っています。";
inline constexpr wchar_t kClosingHost[] = L"Becky!を終了中です...";
inline constexpr wchar_t kHostDidNotClose[] = L"\r\nBecky!を終了する事が出来ませんでした。";
inline constexpr wchar_t kInstalling[] = L"インストール中です...";
inline constexpr wchar_t kPleaseInstall[] = L"インストールを行ってください。";
inline constexpr wchar_t kInstallerDidNotStart[] = L"Becky!のインストーラーの起動に失敗しました。";
inline constexpr wchar_t kInstallerEnded[] = L"インストール終了";
inline constexpr wchar_t kInstallerTimedOut[] = L"タイムアウト";
// The embedded \r\n splits the text over two console lines.
inline constexpr wchar_t kDigestMismatch[] = L"MD5が一致しませんでした。\r\nBecky!を起動せずに調査する事をお勧めします。";
inline constexpr wchar_t kStartingHost[] = L"Becky!を起動中です...";
inline constexpr wchar_t kHostDidNotStart[] = L"Becky!の起動に失敗しました。";
inline constexpr wchar_t kElevationDeclined[] =
    L"管理者の権限が得られなかったため、更新を中止しました。\r\nBecky!はそのままお使いいただけます。";
inline constexpr wchar_t kElevatedPartDidNotStart[] =
    L"Kelvanewを管理者の権限で起動できませんでした。\r\nBecky!はそのままお使いいただけます。";
inline constexpr wchar_t kPageNotVouched[] = L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。";
inline constexpr wchar_t kPageClaimsMissing[] = L"更新情報に必要な項目がありません。インストールを中止しました。";
inline constexpr wchar_t kPageForAnotherProduct[] = L"更新情報が別の製品のためのものです。インストールを中止しました。";
inline constexpr wchar_t kPageNamesAnotherHost[] = L"更新情報と引数のBecky!のMD5が一致しません。インストールを中止しました。";
inline constexpr wchar_t kPageHostNotNewer[] =
    L"更新情報のBecky!はインストール済みのものより新しくありません。インストールを中止しました。";
inline constexpr wchar_t kInstalledVersionUnreadable[] =
    L"インストール済みのBecky!のバージョンが読めませんでした。インストールを中止しました。";
inline constexpr wchar_t kInstallerNotCopied[] =
    L"インストーラーを保護されたフォルダーにコピーできませんでした。インストールを中止しました。";
inline constexpr wchar_t kStartHostYourself[] = L"更新が完了しました。Becky!はご自分で起動してください。";
inline constexpr wchar_t kPressAKey[] = L"何かキーを押してください。";

// Each path helper copies the path verbatim into the text by concatenation, so a path holding
// parentheses or line breaks shows them as they are.
inline std::wstring InstallerMissing(std::wstring_view path) {
    return L"ファイル(" + std::wstring(path) + L")が見つかりません。";
}
// The same frame as InstallerMissing with a different ending, so the two refusals differ only
// after the path.
inline std::wstring NotAnInstaller(std::wstring_view path) { return L"ファイル(" + std::wstring(path) + L")が違います。"; }
// For example, C:\dl\bk1.exe gives "C:\dl\bk1.exe...OK".
inline std::wstring ArgumentsAccepted(std::wstring_view path) { return std::wstring(path) + L"...OK"; }
// The path stands alone on the first line, and the complaint follows on the next.
inline std::wstring FileNotReadable(std::wstring_view path) { return std::wstring(path) + L"\r\nファイルが開けませんでした。"; }
// The page the plug-in saved beside the installer, named by its path.
inline std::wstring PageUnreadable(std::wstring_view pagePath) {
    return L"更新情報(" + std::wstring(pagePath) + L")が読めませんでした。インストールを中止しました。";
}
// The page's expiry and today, as dates in UTC, so that a wrong clock shows which is off.
inline std::wstring PageExpired(std::wstring_view expiryDate, std::wstring_view today) {
    // Both dates arrive as finished text, and nothing here formats or compares them.
    return L"更新情報の有効期限(" + std::wstring(expiryDate) + L")が過ぎています(今日: " + std::wstring(today) +
           L")。インストールを中止しました。";
}
inline std::wstring InstallerAltered(std::wstring_view path) {
    // Names the file first, then puts the stop on a line of its own.
    return L"ファイル(" + std::wstring(path) + L")の内容がダウンロードした時と違います。\r\nインストールを中止しました。";
}

}  // namespace kelvane::messages
