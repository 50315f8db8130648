// The texts of the HTTP connection's failures. Each ends with the address it concerns, so that a
// status line tells the user which server a check or a download could not reach.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::http_text {

// Why a request failed, before the operation and the system's error number.
inline constexpr wchar_t kTimedOut[] = L"応答がありません (タイムアウト)";
inline constexpr wchar_t kCannotConnect[] = L"接続できません";
inline constexpr wchar_t kTooManyRedirects[] = L"転送が多すぎます";
inline constexpr wchar_t kUntrustedCertificate[] = L"安全な接続を確立できません (サーバーの証明書が信頼できません)";
inline constexpr wchar_t kNoSecureChannel[] = L"安全な接続を確立できません";
inline constexpr wchar_t kConnectionLost[] = L"接続が切れました";
inline constexpr wchar_t kCancelled[] = L"中止されました";
inline constexpr wchar_t kFailed[] = L"通信に失敗しました";

// The operation is the system's name for it, not translated: it is for whoever reads a report.
inline std::wstring RequestFailed(std::wstring_view reason, std::wstring_view operation, uint32_t code, std::wstring_view url) {
    return std::wstring(reason) + L" (" + std::wstring(operation) + L", エラー " + std::to_wstring(code) + L"): " +
           std::wstring(url);
}

inline std::wstring AddressInvalid(std::wstring_view url) { return L"アドレスが正しくありません: " + std::wstring(url); }

inline std::wstring AddressNotHttp(std::wstring_view url) {
    return L"http または https のアドレスではありません: " + std::wstring(url);
}

// A status other than success; a redirect status is one WinHTTP gave up following.
inline std::wstring StatusRefused(unsigned status, bool redirect, std::wstring_view url) {
    return (redirect ? L"転送が多すぎるか転送先がありません (HTTP " : L"サーバーがエラーを返しました (HTTP ") +
           std::to_wstring(status) + L"): " + std::wstring(url);
}

// The answer's announced length is over the limit before any of it is read.
inline std::wstring AnnouncedTooLarge(int64_t length, int64_t limit, std::wstring_view url) {
    return L"応答が大きすぎます (" + std::to_wstring(length) + L" バイト、上限 " + std::to_wstring(limit) + L" バイト): " +
           std::wstring(url);
}

// The body passed the limit as it arrived.
inline std::wstring ReceivedTooLarge(int64_t limit, std::wstring_view url) {
    return L"応答が大きすぎます (上限 " + std::to_wstring(limit) + L" バイトを超えました): " + std::wstring(url);
}

inline std::wstring CutShort(int64_t received, int64_t length, std::wstring_view url) {
    return L"受信の途中で接続が切れました (" + std::to_wstring(received) + L" / " + std::to_wstring(length) + L" バイト): " +
           std::wstring(url);
}

inline std::wstring Busy(std::wstring_view url) { return L"別の通信の途中です: " + std::wstring(url); }

// The check ends with a line naming the setting, whatever is wrong with its text.
inline constexpr wchar_t kProxyPortInvalid[] = L"プロキシのポート番号が正しくありません: ";

}  // namespace kelvane::http_text
