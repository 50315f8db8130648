/*
 * Runs HttpConnection against local servers whose ports come from environment variables: one that
 * echoes requests and serves pages, a proxy that needs credentials, and a TLS server with an
 * untrusted certificate. Settings applied to the fixture's connection (proxy, referer, read
 * timeout, work events) persist across its later requests. The last test uses a message-only
 * window to show that a waiting transfer dispatches messages, refuses nested requests, and handles
 * both its own deletion and a quit request.
 */
#include "plugin/http_client.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Total size of big.bin is 16 * 16384 = 262144 bytes; the cut-short and stalled cases expect
// exactly half of it, 131072.
constexpr int64_t kBigSize = 16 * 16384;

// The first bytes of big.bin, which repeats "0123456789abcdef".
std::string BigBody(int64_t size) {
    // Appends the 16-character pattern until at least size characters exist, then trims the
    // excess; for size 20 that gives the pattern plus "0123".
    std::string body;
    while (static_cast<int64_t>(body.size()) < size) body += "0123456789abcdef";
    return body.substr(0, static_cast<size_t>(size));
}

std::wstring Env(const char* name) {
    // An unset variable yields an empty string, which SetUp turns into a failure for the server
    // port. Each byte is widened on its own, so only ASCII values come through unchanged.
    const char* value = std::getenv(name);
    return value ? std::wstring(value, value + std::strlen(value)) : std::wstring();
}

std::wstring ServerUrl(const std::wstring& path) { return L"http://127.0.0.1:" + Env("KELVANE_TEST_SERVER_PORT") + path; }

// Keeps the low byte of each character, which is enough for the ASCII echoes and addresses
// compared here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Echo(HttpConnection& connection) { return Narrow(connection.GetText(ServerUrl(L"/echo"))); }

void UseProxy(HttpConnection& connection, const std::wstring& password) {
    // By name: a proxy written as the same address as the server is not seen as one by every WinHTTP.
    connection.ApplyCheckSettings(L"localhost", Env("KELVANE_TEST_PROXY_PORT"), Env("KELVANE_TEST_PROXY_USER"), password);
}

class HttpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Env("KELVANE_TEST_SERVER_PORT").empty()) << "run through tools/with-test-servers.sh";
        // Empty settings mean each test begins talking to the server directly, without a proxy.
        connection.ApplyCheckSettings(L"", L"", L"", L"");
    }
    HttpConnection connection;
};

TEST_F(HttpConnectionTest, SendsTheProductsHeadersWithoutProxy) {
    connection.SetReferer(L"http://referer.example/page.html");
    const std::string echo = Echo(connection);
    EXPECT_THAT(echo, HasSubstr("GET /echo HTTP/1.1\r\n"));
    EXPECT_THAT(echo, HasSubstr("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"));
    EXPECT_THAT(echo, HasSubstr("Accept: text/html, */*\r\n"));
    EXPECT_THAT(echo, HasSubstr("Referer: http://referer.example/page.html\r\n"));
    EXPECT_THAT(echo, Not(HasSubstr("Pragma")));
    EXPECT_THAT(echo, Not(HasSubstr("Via:")));
    EXPECT_THAT(echo, Not(HasSubstr("Authorization")));
}

TEST_F(HttpConnectionTest, GoesThroughTheProxyWithItsCredentialsUntilTheHostIsEmptied) {
    UseProxy(connection, Env("KELVANE_TEST_PROXY_PASSWORD"));
    const std::string echo = Echo(connection);
    // The proxy marks the requests it forwards, so its name in the echo proves the request went
    // through it.
    EXPECT_THAT(echo, HasSubstr("kelvane-test-proxy"));
    EXPECT_THAT(echo, HasSubstr("Pragma: no-cache\r\n"));
    EXPECT_THAT(echo, HasSubstr("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"));
    EXPECT_THAT(echo, HasSubstr("Accept: text/html, */*\r\n"));

    // A port that is no number changes nothing.
    EXPECT_THROW(connection.ApplyCheckSettings(L"127.0.0.1", L"80a", L"", L""), ConversionError);
    // The rejected call left the earlier proxy settings in place.
    EXPECT_THAT(Echo(connection), HasSubstr("kelvane-test-proxy"));

    connection.ApplyCheckSettings(L"", L"", L"", L"");
    EXPECT_THAT(Echo(connection), Not(HasSubstr("Via:")));
}

TEST_F(HttpConnectionTest, ProxyRefusingTheCredentialsIsAFailure) {
    UseProxy(connection, L"wrong");
    EXPECT_THROW(Echo(connection), HttpError);
    UseProxy(connection, L"");
    EXPECT_THROW(Echo(connection), HttpError);
}

TEST_F(HttpConnectionTest, FollowsFifteenRedirectsAndFailsOnTheSixteenth) {
    EXPECT_THAT(Narrow(connection.GetText(ServerUrl(L"/redirect/15/page.html"))), HasSubstr("Kelvane test page"));
    EXPECT_THROW(connection.GetText(ServerUrl(L"/redirect/16/page.html")), HttpError);
}

TEST_F(HttpConnectionTest, CarriesACookieAcrossARedirect) {
    // The page is reached only if a cookie set on the first response is sent with the redirected
    // request.
    EXPECT_THAT(Narrow(connection.GetText(ServerUrl(L"/setcookie/needcookie/page.html"))), HasSubstr("Kelvane test page"));
}

TEST_F(HttpConnectionTest, FailsOnErrorStatusBadAddressAndNoServer) {
    // Error statuses, a missing file, a non-HTTP scheme, text that is no address and a port with
    // nothing listening all raise HttpError; the URL is printed with any failure.
    for (const std::wstring& url : {ServerUrl(L"/status/503/page.html"), ServerUrl(L"/status/404/x"),
                                    ServerUrl(L"/missing.html"), std::wstring(L"ftp://127.0.0.1/x"),
                                    std::wstring(L"not an address"), std::wstring(L"http://127.0.0.1:1/")})
        EXPECT_THROW(connection.GetText(url), HttpError) << Narrow(url);
    // An empty body is a success that returns empty text, not an error.
    EXPECT_EQ(connection.GetText(ServerUrl(L"/empty/page.html")), L"");
}

TEST_F(HttpConnectionTest, ChecksTheCertificateOfAnHttpsServer) {
    const std::wstring url = L"https://127.0.0.1:" + Env("KELVANE_TEST_TLS_PORT") + L"/page.html";
    try {
        connection.GetText(url);
        FAIL() << "a certificate nobody trusts was accepted";
    } catch (const HttpError& e) {
        // The message must name the address and carry the expected Japanese text; what() is
        // printed for diagnosis when it does not.
        EXPECT_THAT(Narrow(e.message()), HasSubstr(Narrow(url)));
        EXPECT_NE(e.message().find(L"安全な接続を確立できません"), std::wstring::npos) << e.what();
    }
}

TEST_F(HttpConnectionTest, ReportsProgressThatEndsFull) {
    std::vector<int64_t> begins, counts;
    int ends = 0;
    // The events are begin with the total size, progress with the bytes received so far, and end
    // with no argument.
    connection.SetWorkEvents({[&](int64_t total) { begins.push_back(total); },
                              [&](int64_t count) { counts.push_back(count); }, [&] { ++ends; }});
    // The prefix shows that GetBytes appends to the buffer instead of replacing it.
    std::string buffer = "kept";
    connection.GetBytes(ServerUrl(L"/big.bin"), buffer);
    EXPECT_EQ(buffer, "kept" + BigBody(kBigSize));
    EXPECT_THAT(begins, ::testing::ElementsAre(kBigSize));
    ASSERT_FALSE(counts.empty());
    // Progress counts are cumulative, so they never fall and the last one equals the total.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), kBigSize);
    EXPECT_EQ(ends, 1);
}

TEST_F(HttpConnectionTest, BodyCutShortFailsAndKeepsWhatArrived) {
    int ends = 0;
    // Unset begin and progress callbacks are allowed, and the end event still fires once when the
    // transfer fails.
    connection.SetWorkEvents({nullptr, nullptr, [&] { ++ends; }});
    std::string buffer;
    EXPECT_THROW(connection.GetBytes(ServerUrl(L"/drop/big.bin"), buffer), HttpError);
    // The server drops the connection after half the body, and those 131072 bytes stay in the
    // buffer.
    EXPECT_EQ(buffer, BigBody(kBigSize / 2));
    EXPECT_EQ(ends, 1);
}

TEST_F(HttpConnectionTest, ReadTimeOutOfTheCheckEndsAStalledBodyAndNoneWaitsItOut) {
    std::string buffer;
    EXPECT_THROW(connection.GetBytes(ServerUrl(L"/stall/12000/big.bin"), buffer), HttpError);  // 10 s of silence
    EXPECT_EQ(buffer, BigBody(kBigSize / 2));

    // With a read timeout of 0, a body that pauses both before and during the transfer still
    // arrives in full.
    connection.SetReadTimeout(0);
    buffer.clear();
    connection.GetBytes(ServerUrl(L"/delay/1500/stall/1500/big.bin"), buffer);
    EXPECT_EQ(buffer.size(), static_cast<size_t>(kBigSize));
}

// A window whose messages tell whether they were handled while a transfer was waiting.
struct MessageProbe {
    // These fields are static so that the window procedure, which receives no pointer to the test,
    // can read and report state; transferring is true only around the awaited GetBytes.
    static inline bool transferring = false;
    static inline bool handledDuringTransfer = false;
    static inline bool nestedRequestRefused = false;
    static inline HttpConnection* connection = nullptr;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP) {
            // Records whether the message arrived inside GetBytes, then tries a second request on
            // the busy connection, which must throw HttpError.
            handledDuringTransfer = transferring;
            try {
                connection->GetText(ServerUrl(L"/page.html"));
            } catch (const HttpError&) {
                nestedRequestRefused = true;
            }
            return 0;
        }
        if (message == WM_APP + 1) {
            // Deletes the connection whose pointer rides in lParam while that connection is still
            // inside GetBytes.
            delete reinterpret_cast<HttpConnection*>(lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST_F(HttpConnectionTest, HandlesWindowMessagesWhileATransferWaits) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &MessageProbe::Proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KelvaneHttpProbe";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    const HWND window = CreateWindowW(L"KelvaneHttpProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
    ASSERT_TRUE(window);
    MessageProbe::connection = &connection;
    // The begin event posts WM_APP, so the message can only be dispatched while the body is still
    // being read.
    connection.SetWorkEvents({[&](int64_t) { PostMessageW(window, WM_APP, 0, 0); }, nullptr, nullptr});

    MessageProbe::transferring = true;
    std::string buffer;
    // The stall in the body gives the transfer a wait in which to dispatch the posted message.
    connection.GetBytes(ServerUrl(L"/stall/1500/big.bin"), buffer);
    MessageProbe::transferring = false;
    EXPECT_TRUE(MessageProbe::handledDuringTransfer);
    EXPECT_TRUE(MessageProbe::nestedRequestRefused);
    EXPECT_EQ(buffer.size(), static_cast<size_t>(kBigSize));

    // The connection object destroyed by a message handled meanwhile: the transfer fails at once
    // and calls none of its events again.
    auto* doomed = new HttpConnection();
    int endsAfterDestruction = 0;
    doomed->SetWorkEvents({[&](int64_t) { PostMessageW(window, WM_APP + 1, 0, reinterpret_cast<LPARAM>(doomed)); },
                           nullptr, [&] { ++endsAfterDestruction; }});
    EXPECT_THROW(doomed->GetBytes(ServerUrl(L"/stall/1500/big.bin"), buffer), HttpError);
    EXPECT_EQ(endsAfterDestruction, 0);

    // A quit request ends the transfer and stays for the thread's own loop.
    connection.SetWorkEvents({[](int64_t) { PostQuitMessage(7); }, nullptr, nullptr});
    EXPECT_THROW(connection.GetBytes(ServerUrl(L"/stall/1500/big.bin"), buffer), HttpError);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    DestroyWindow(window);
}

}  // namespace
}  // namespace kelvane
