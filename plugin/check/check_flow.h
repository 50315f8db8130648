// The decisions of an update check and the texts it shows, kept free of Windows so that the
// rules are tested on their own: which way the version comparison goes and when a timer check
// stays quiet about a version the user declined. How the download goes: download_policy.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/update_manifest.h"

namespace kelvane {

// A newer plug-in is announced first; the host is then not looked at.
bool IsNewerPlugin(int32_t newestPlugin) noexcept;

// A newest host equal to the installed one counts as up to date.
bool IsNewerHost(int32_t installedHost, int32_t newestHost) noexcept;

// A timer check says nothing about a version no newer than the one the user was last asked
// about (Confirm) when the answer stored with the don't-show-again tick was No. (Checks the
// user starts always ask: only timer checks ask this.)
bool StaysQuiet(int32_t confirm, int32_t newestHost, bool declinedWithTick) noexcept;

// Where a check saves the chosen mirror's installer: the data folder (ending in "\") followed by
// the installer's file name; empty when the mirror names no usable file, which fails a download
// attempt on it.
std::wstring InstallerPath(std::wstring_view appPath, const ChosenMirror& mirror);

// The texts of the check.
namespace check_text {

inline constexpr wchar_t kChecking[] = L"Verチェック中です。";
inline constexpr wchar_t kConnectionFailed[] = L"なんらかの原因で接続できませんでした。";
inline constexpr wchar_t kPageUnreadable[] = L"更新情報を読み取れませんでした。";
inline constexpr wchar_t kNewerPluginCaption[] = L"KelvaneのVerUp";
inline constexpr wchar_t kUpdatePlugin[] = L"KelvaneをVerUpしてください。";
inline constexpr wchar_t kReleaseNotesCaption[] = L"インストールの確認１";
inline constexpr wchar_t kInstallQuestion[] = L"インストールを行いますか？";
inline constexpr wchar_t kInstallDeclined[] = L"インストールを中止しました。";
inline constexpr wchar_t kDownloadFailed[] = L"なんらかの問題でダウンロードできませんでした。";
inline constexpr wchar_t kDigesting[] = L"MD5チェック中です。";
inline constexpr wchar_t kFileNotReadable[] = L"ファイルが開けませんでした。";
inline constexpr wchar_t kDigestMismatch[] = L"ダウンロードに失敗しました。";
inline constexpr wchar_t kInstalling[] = L"インストール中です。";
inline constexpr wchar_t kUpdaterNotStarted[] = L"更新プログラム(Kelvanew.exe)を起動できませんでした。";
inline constexpr wchar_t kNoVersionResource[] = L"バージョン情報がありません";
// A page the publisher does not vouch for, while the build trusts publishers' keys.
inline constexpr wchar_t kPageUnsigned[] = L"更新情報に発行元の署名がないため、中止しました。";
inline constexpr wchar_t kPageSignatureMalformed[] = L"更新情報の署名が正しい形ではないため、中止しました。";
inline constexpr wchar_t kPageSignatureInvalid[] =
    L"更新情報の署名を確かめられないため(信頼する発行元の署名でないか、署名の後で書き換えられています)、中止しました。";
// A signed page that is not the current one for this build.
inline constexpr wchar_t kPageFieldsMissing[] = L"更新情報に必要な項目がないため、中止しました。";
inline constexpr wchar_t kPageOlderThanSeen[] = L"更新情報が以前に受け取ったものより古いため、中止しました。";
inline constexpr wchar_t kPageForOtherProduct[] = L"更新情報が別の製品のためのものであるため、中止しました。";
// Both dates "YYYY-MM-DD" in UTC, so that a user whose clock is wrong sees which one is off.
std::wstring PageExpired(std::wstring_view expiryDate, std::wstring_view today);

std::wstring NewerPluginPrompt(std::wstring_view newestPlugin);
std::wstring ReleaseNotesPrompt(std::wstring_view versionDisplay);
// "is the newest" in two wordings: the up-to-date ending and the quiet ending of a timer check;
// with periodic checking on, a sentence saying so follows.
std::wstring UpToDate(std::wstring_view versionDisplay, bool periodicChecking);
std::wstring QuietlyUpToDate(std::wstring_view versionDisplay, bool periodicChecking);
std::wstring Downloading(std::wstring_view url);
// A host version that cannot be read as a number, with the reason.
std::wstring HostVersionUnreadable(std::wstring_view reason);

}  // namespace check_text

}  // namespace kelvane
