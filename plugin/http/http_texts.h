// The texts of the HTTP connection's failures. Each ends with the address it concerns, so that a
// status line tells the user which server a check or a download could not reach.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/http/proxy_rules.h"

namespace kelvane {

// What a failed request met, as far as the user can act on it.
enum class FailureCause {
    Unnamed,                // nothing to add to the failure itself
    CannotConnect,          // no connection to the next hop: the proxy when there is one
    ProxyWantsCredentials,  // 407, after the credentials the proxy may have, if any
    CertificateRefused,
    ErrorStatus,
    TimedOut,
};

struct RequestFailure {
    FailureCause cause = FailureCause::Unnamed;
    ProxyOrigin proxy = ProxyOrigin::None;  // the way the failed request went
    unsigned status = 0;                    // of ErrorStatus
};

}  // namespace kelvane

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

// The line after a check's or a download's failure that says why, naming what the user can
// change; empty when the cause has no words of its own (the failure line says it all).
inline std::wstring CauseLine(const RequestFailure& failure) {
    const bool throughProxy = failure.proxy != ProxyOrigin::None;
    // An answer through a proxy may be the proxy's own.
    const std::wstring answering = throughProxy ? L"サーバーまたはプロキシ" : L"サーバー";
    switch (failure.cause) {
    case FailureCause::CannotConnect:
        switch (failure.proxy) {
        case ProxyOrigin::Settings: return L"設定の「Proxy」のプロキシに接続できませんでした。";
        case ProxyOrigin::SystemFixed: return L"Windowsのインターネット設定のプロキシに接続できませんでした。";
        case ProxyOrigin::SystemScript:
            return L"Windowsのインターネット設定の自動構成スクリプトが指定したプロキシに接続できませんでした。";
        case ProxyOrigin::Detected: return L"自動検出で見つかったプロキシに接続できませんでした。";
        case ProxyOrigin::None: break;
        }
        return {};
    case FailureCause::ProxyWantsCredentials:
        // The settings' password never goes to a proxy that detection found.
        if (failure.proxy == ProxyOrigin::Detected)
            return L"自動検出で見つかったプロキシが認証を求めています。設定の「User」と「Pass」はこのプロキシには送りません"
                   L"(プロキシを設定の「Proxy」に入力すれば送ります)。";
        if (throughProxy) return L"プロキシが認証を求めています。設定の「User」と「Pass」を確かめてください。";
        return answering + L"がエラーを返しました (HTTP " + std::to_wstring(failure.status) + L")。";
    case FailureCause::CertificateRefused: return L"サーバーの証明書が信頼できないため、接続しませんでした。";
    case FailureCause::ErrorStatus: return answering + L"がエラーを返しました (HTTP " + std::to_wstring(failure.status) + L")。";
    case FailureCause::TimedOut: return answering + L"から応答がありませんでした (タイムアウト)。";
    case FailureCause::Unnamed: break;
    }
    return {};
}

}  // namespace kelvane::http_text
