/*
 * Tests http_text::CauseLine, which turns a RequestFailure (cause, proxy origin and status) into
 * the Japanese line that tells the user what to change. By the table, connection failures name
 * where the proxy came from and say nothing without one. A 407 from a detected proxy says the
 * configured credentials are not sent to it. An error status or time-out through a proxy also
 * blames the proxy, and an unnamed cause gives no line.
 */
#include "plugin/http/http_texts.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(HttpTexts, TheCauseLineNamesWhatTheUserCanChange) {
    using enum FailureCause;
    using enum ProxyOrigin;
    const struct {
        // Fields left out of a case's braces take their defaults, so {CertificateRefused} gives
        // the same line as the case with a system proxy.
        RequestFailure failure;
        const wchar_t* line;
    } cases[] = {
        {{CannotConnect, Settings}, L"設定の「Proxy」のプロキシに接続できませんでした。"},
        {{CannotConnect, SystemFixed}, L"Windowsのインターネット設定のプロキシに接続できませんでした。"},
        {{CannotConnect, SystemScript},
         L"Windowsのインターネット設定の自動構成スクリプトが指定したプロキシに接続できませんでした。"},
        {{CannotConnect, Detected}, L"自動検出で見つかったプロキシに接続できませんでした。"},
        // Without a proxy the failure line says it all.
        {{CannotConnect, None}, L""},
        {{ProxyWantsCredentials, Settings, 407}, L"プロキシが認証を求めています。設定の「User」と「Pass」を確かめてください。"},
        {{ProxyWantsCredentials, SystemFixed, 407},
         L"プロキシが認証を求めています。設定の「User」と「Pass」を確かめてください。"},
        {{ProxyWantsCredentials, SystemScript, 407},
         L"プロキシが認証を求めています。設定の「User」と「Pass」を確かめてください。"},
        {{ProxyWantsCredentials, Detected, 407},
         L"自動検出で見つかったプロキシが認証を求めています。設定の「User」と「Pass」はこのプロキシには送りません"
         L"(プロキシを設定の「Proxy」に入力すれば送ります)。"},
        {{CertificateRefused}, L"サーバーの証明書が信頼できないため、接続しませんでした。"},
        {{CertificateRefused, SystemFixed}, L"サーバーの証明書が信頼できないため、接続しませんでした。"},
        {{ErrorStatus, None, 504}, L"サーバーがエラーを返しました (HTTP 504)。"},
        // A 502 through a proxy may be the proxy's own.
        {{ErrorStatus, Settings, 502}, L"サーバーまたはプロキシがエラーを返しました (HTTP 502)。"},
        {{TimedOut}, L"サーバーから応答がありませんでした (タイムアウト)。"},
        {{TimedOut, Detected}, L"サーバーまたはプロキシから応答がありませんでした (タイムアウト)。"},
        {{Unnamed, Settings}, L""},
    };
    // On failure, the enums and the status print as numbers, because the expected line is wide
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(http_text::CauseLine(c.failure), c.line)
            << static_cast<int>(c.failure.cause) << " " << static_cast<int>(c.failure.proxy) << " " << c.failure.status;
}

}  // namespace
}  // namespace kelvane
