/*
 * Tests HttpConnection against the local test servers: the headers sent with and without a proxy,
 * proxy credentials, redirects, cookies, error statuses, certificate checks, progress events,
 * streaming into a sink, size limits, read time-outs, window messages during a transfer, and
 * cancellation. Work events are a begin(total), progress(count) and end() triple, counted through
 * lambdas that capture locals. MessageProbe posts closures to a message-only window so that code
 * runs inside the message loop the connection pumps while it waits.
 */
#include "tests/plugin/http/http_client_fixture.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/environment_variable.h"
#include "common/latin1.h"
#include "common/utf8_text.h"
#include "plugin/check/download_policy.h"

namespace kelvane::testing_http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
    UseProxy(connection, EnvironmentVariable(L"KELVANE_TEST_PROXY_PASSWORD"));
    const std::string echo = Echo(connection);
    EXPECT_THAT(echo, HasSubstr("kelvane-test-proxy"));
    EXPECT_THAT(echo, HasSubstr("Pragma: no-cache\r\n"));
    EXPECT_THAT(echo, HasSubstr("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"));
    EXPECT_THAT(echo, HasSubstr("Accept: text/html, */*\r\n"));

    // A port that is no number changes nothing.
    EXPECT_THROW(connection.ApplyCheckSettings(L"127.0.0.1", L"80a", L"", L""), ConversionError);
    EXPECT_THAT(Echo(connection), HasSubstr("kelvane-test-proxy"));

    // Empty settings drop the proxy, so the echo loses the proxy's Via line.
    connection.ApplyCheckSettings(L"", L"", L"", L"");
    EXPECT_THAT(Echo(connection), Not(HasSubstr("Via:")));
}

TEST_F(HttpConnectionTest, ProxyRefusingTheCredentialsIsAFailure) {
    // Neither a wrong nor an empty password falls back to a direct request. Both end in HttpError.
    UseProxy(connection, L"wrong");
    EXPECT_THROW(Echo(connection), HttpError);
    UseProxy(connection, L"");
    EXPECT_THROW(Echo(connection), HttpError);
}

TEST_F(HttpConnectionTest, FollowsFifteenRedirectsAndFailsOnTheSixteenth) {
    // The server's /redirect/N/ path redirects N times before the page, so 15 redirects succeed
    // and 16 fail.
    EXPECT_THAT(NarrowLatin1(connection.GetText(ServerUrl(L"/redirect/15/page.html"))), HasSubstr("Kelvane test page"));
    EXPECT_THROW(connection.GetText(ServerUrl(L"/redirect/16/page.html")), HttpError);
}

// A cookie store would carry what one host set to another on a redirect, and to later requests.
TEST_F(HttpConnectionTest, NeverSendsBackACookieThePageSet) {
    // The page sets a cookie and echoes the request. Neither that request nor the next one may
    // carry it, and the needcookie page, which wants it back, must fail.
    EXPECT_THAT(NarrowLatin1(connection.GetText(ServerUrl(L"/setcookie/echo"))), Not(HasSubstr("Cookie")));
    EXPECT_THAT(Echo(connection), Not(HasSubstr("Cookie")));
    EXPECT_THROW(connection.GetText(ServerUrl(L"/setcookie/needcookie/page.html")), HttpError);
    UseProxy(connection, EnvironmentVariable(L"KELVANE_TEST_PROXY_PASSWORD"));
    EXPECT_THAT(NarrowLatin1(connection.GetText(ServerUrl(L"/setcookie/echo"))), Not(HasSubstr("Cookie")));
}

TEST_F(HttpConnectionTest, FailsOnErrorStatusBadAddressAndNoServer) {
    // Error statuses, a missing file, an unsupported scheme, an unparseable address and a port
    // with no server each throw HttpError.
    for (const std::wstring& url :
         {ServerUrl(L"/status/503/page.html"), ServerUrl(L"/status/404/x"), ServerUrl(L"/missing.html"),
          std::wstring(L"ftp://127.0.0.1/x"), std::wstring(L"not an address"), std::wstring(L"http://127.0.0.1:1/")})
        EXPECT_THROW(connection.GetText(url), HttpError) << ToUtf8(url);
    // An empty body counts as success and gives an empty string.
    EXPECT_EQ(connection.GetText(ServerUrl(L"/empty/page.html")), L"");
}

TEST_F(HttpConnectionTest, ChecksTheCertificateOfAnHttpsServer) {
    const std::wstring url = L"https://127.0.0.1:" + EnvironmentVariable(L"KELVANE_TEST_TLS_PORT") + L"/page.html";
    try {
        connection.GetText(url);
        FAIL() << "a certificate nobody trusts was accepted";
    } catch (const HttpError& e) {
        // The message must name the refused address and carry the connection's Japanese text for a
        // failed secure connection.
        EXPECT_THAT(ToUtf8(e.message()), HasSubstr(ToUtf8(url)));
        EXPECT_NE(e.message().find(L"安全な接続を確立できません"), std::wstring::npos) << e.what();
    }
}

// The total is announced once as kBigSize, which is 262144. Counts only grow and end at the total,
// and end() fires exactly once.
TEST_F(HttpConnectionTest, ReportsProgressThatEndsFull) {
    std::vector<int64_t> begins, counts;
    int ends = 0;
    connection.SetWorkEvents(
        {[&](int64_t total) { begins.push_back(total); }, [&](int64_t count) { counts.push_back(count); }, [&] { ++ends; }});
    std::string buffer = "kept";
    Fetch(connection, L"/big.bin", buffer);
    // The "kept" prefix shows that the sink appends rather than replacing the buffer.
    EXPECT_EQ(buffer, "kept" + BigBody(kBigSize));
    EXPECT_THAT(begins, ::testing::ElementsAre(kBigSize));
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), kBigSize);
    EXPECT_EQ(ends, 1);
}

TEST_F(HttpConnectionTest, HandsAFewMiBToTheSinkByteForByte) {
    std::string buffer;
    size_t chunks = 0;
    connection.GetToSink(ServerUrl(L"/mixed.bin"), kInstallerByteLimit, [&](const char* bytes, size_t count) {
        buffer.append(bytes, count);
        ++chunks;
    });
    // Compared with == so that a mismatch prints two sizes instead of 3 MiB of bytes.
    EXPECT_TRUE(buffer == MixedBody()) << buffer.size() << " bytes of " << MixedBody().size();
    EXPECT_GT(chunks, 1u);  // streamed, not gathered first
}

TEST_F(HttpConnectionTest, BodyCutShortFailsAndKeepsWhatArrived) {
    int ends = 0;
    connection.SetWorkEvents({nullptr, nullptr, [&] { ++ends; }});
    std::string buffer;
    // The /drop/ server cuts the connection at half the body, 131072 bytes. Those bytes stay in
    // the buffer, and end() still fires once.
    EXPECT_THROW(Fetch(connection, L"/drop/big.bin", buffer), HttpError);
    EXPECT_EQ(buffer, BigBody(kBigSize / 2));
    EXPECT_EQ(ends, 1);
}

TEST_F(HttpConnectionTest, AnExceptionOfTheSinkEndsTheTransferUnchanged) {
    struct DiskFull {};
    int ends = 0;
    connection.SetWorkEvents({nullptr, nullptr, [&] { ++ends; }});
    std::string written;
    // The sink keeps the first chunk and throws on the second. DiskFull must reach the caller as
    // it is, not wrapped in HttpError.
    EXPECT_THROW(connection.GetToSink(ServerUrl(L"/mixed.bin"), kInstallerByteLimit,
                                      [&](const char* bytes, size_t count) {
                                          if (!written.empty()) throw DiskFull();
                                          written.assign(bytes, count);
                                      }),
                 DiskFull);
    EXPECT_FALSE(written.empty());
    EXPECT_TRUE(IsPrefixOf(written, MixedBody()));
    EXPECT_EQ(ends, 1);
    // After the aborted transfer, the same connection still fetches a page whole.
    EXPECT_EQ(connection.GetText(ServerUrl(L"/page.html")), L"<html><body>Kelvane test page</body></html>\n");
}

// One case per size situation. An announced length equal to the limit fits. One byte under it is
// refused before the body, so begin() is never called. A chunked body with no length is refused
// only once it passes 3 MiB.
TEST_F(HttpConnectionTest, BodiesOverTheLimitFailAtOnceOrAsSoonAsTheyPassIt) {
    struct Case {
        const wchar_t* path;
        int64_t limit;
        bool fits;
        int64_t begins;  // announced: refused before the body
    } const cases[] = {
        {L"/big.bin", kBigSize, true, 1},
        {L"/big.bin", kBigSize - 1, false, 0},
        {L"/endless/big.bin", 3 << 20, false, 1},  // chunked, no length, never ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path) + " limit " + std::to_string(c.limit));
        int begins = 0, ends = 0;
        connection.SetWorkEvents({[&](int64_t) { ++begins; }, nullptr, [&] { ++ends; }});
        std::string buffer;
        if (c.fits) {
            Fetch(connection, c.path, buffer, c.limit);
        } else {
            try {
                Fetch(connection, c.path, buffer, c.limit);
                ADD_FAILURE() << "the body was accepted";
            } catch (const HttpError& e) {
                EXPECT_NE(e.message().find(L"応答が大きすぎます"), std::wstring::npos) << e.what();
            }
        }
        // Even a refused body never leaves more than the limit in the sink, and what it left is a
        // clean prefix.
        EXPECT_LE(static_cast<int64_t>(buffer.size()), c.limit);
        EXPECT_EQ(buffer, BigBody(static_cast<int64_t>(buffer.size())));
        EXPECT_EQ(begins, c.begins);
        // end() fires exactly when begin() did, so a refusal before the body calls neither.
        EXPECT_EQ(ends, c.begins);
    }
    // The page is limited to 1 MiB, announced or not.
    EXPECT_THROW(connection.GetText(ServerUrl(L"/mixed.bin")), HttpError);
    EXPECT_THROW(connection.GetText(ServerUrl(L"/endless/page.html")), HttpError);
}

TEST_F(HttpConnectionTest, ReadTimeOutOfTheCheckEndsAStalledBodyAndNoneWaitsItOut) {
    std::string buffer;
    const Stopwatch watch;
    // The default check read time-out, not the server, must end the wait. The elapsed time must
    // lie between one tick short of it and less than a second over it.
    EXPECT_THROW(Fetch(connection, L"/stall/12000/big.bin", buffer), HttpError);  // 10 s of silence
    EXPECT_GE(watch.Ms(), HttpConnection::kCheckReadTimeoutMs - kTickMs);
    EXPECT_LT(watch.Ms(), HttpConnection::kCheckReadTimeoutMs + kSlackMs);
    // What arrived before the silence, less what a read still held.
    EXPECT_TRUE(IsPrefixOf(buffer, BigBody(kBigSize / 2))) << buffer.size();

    // With a read time-out of 0, a 1.5 s late start and a 1.5 s stall are both waited out and the
    // whole body arrives.
    connection.SetReadTimeout(0);
    buffer.clear();
    Fetch(connection, L"/delay/1500/stall/1500/big.bin", buffer);
    EXPECT_EQ(buffer.size(), static_cast<size_t>(kBigSize));
}

TEST_F(HttpConnectionTest, EverySilenceOfTheServerEndsAfterTheReadTimeOut) {
    struct Case {
        const char* what;
        const wchar_t* path;
        int begins;
    } const cases[] = {
        {"late headers", L"/delay/6000/big.bin", 0},
        {"silence after the headers", L"/hold/6000/big.bin", 1},
        {"stalled body", L"/stall/6000/big.bin", 1},
    };
    // A one-second time-out against six seconds of silence, so only the time-out can end each
    // wait.
    connection.SetReadTimeout(kShortTimeoutMs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int begins = 0, ends = 0;
        connection.SetWorkEvents({[&](int64_t) { ++begins; }, nullptr, [&] { ++ends; }});
        std::string buffer;
        const Stopwatch watch;
        try {
            Fetch(connection, c.path, buffer);
            ADD_FAILURE() << "the silence was waited out";
        } catch (const HttpError& e) {
            EXPECT_NE(e.message().find(L"タイムアウト"), std::wstring::npos) << e.what();
        }
        EXPECT_GE(watch.Ms(), kShortTimeoutMs - kTickMs);
        EXPECT_LT(watch.Ms(), kShortTimeoutMs + kSlackMs);
        EXPECT_TRUE(IsPrefixOf(buffer, BigBody(kBigSize / 2))) << buffer.size();
        // Late headers mean the body is never begun, so begin() and end() stay at zero. The two
        // silences after the headers see exactly one of each.
        EXPECT_EQ(begins, c.begins);
        EXPECT_EQ(ends, c.begins);
    }
}

// A message-only window that runs, when its message is handled, what was posted to it.
class MessageProbe {
public:
    // Registers the class and creates a message-only window (HWND_MESSAGE), which receives posted
    // messages but is never shown.
    MessageProbe() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KelvaneHttpProbe";
        RegisterClassW(&windowClass);  // once per run; later calls find it there
        window_ = CreateWindowW(L"KelvaneHttpProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    }
    ~MessageProbe() { DestroyWindow(window_); }
    MessageProbe(const MessageProbe&) = delete;
    MessageProbe& operator=(const MessageProbe&) = delete;

    bool Ready() const { return window_ != nullptr; }
    void Post(std::function<void()> action) const {
        // The closure goes to the heap and its pointer rides in lParam. Proc takes ownership and
        // frees it once it has run.
        PostMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(action))));
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Any message other than WM_APP goes to the default handling.
        if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
        const std::unique_ptr<std::function<void()>> action(reinterpret_cast<std::function<void()>*>(lParam));
        (*action)();
        return 0;
    }

    HWND window_ = nullptr;
};

// The begin event posts a closure. It can run only if GetToSink pumps messages while it waits or
// streams. Inside it, a nested GetText on the busy connection must be refused with HttpError. The
// slow-sink case checks that messages are handled even when reads complete without waiting.
TEST_F(HttpConnectionTest, HandlesWindowMessagesWhileATransferWaitsOrRunsAtFullSpeed) {
    const MessageProbe probe;
    ASSERT_TRUE(probe.Ready());
    struct Case {
        const char* what;
        const wchar_t* path;
        size_t size;
        int sinkPauseMs;  // a slow disk, behind which WinHTTP's reads may complete without a wait
    } const cases[] = {
        {"stalled body", L"/stall/1500/big.bin", kBigSize, 0},
        {"fast body, slow sink", L"/mixed.bin", MixedBody().size(), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool transferring = true, handledDuringTransfer = false, nestedRequestRefused = false;
        connection.SetWorkEvents({[&](int64_t) {
                                      probe.Post([&] {
                                          handledDuringTransfer = transferring;
                                          try {
                                              connection.GetText(ServerUrl(L"/page.html"));
                                          } catch (const HttpError&) {
                                              nestedRequestRefused = true;
                                          }
                                      });
                                  },
                                  nullptr, nullptr});
        std::string buffer;
        connection.GetToSink(ServerUrl(c.path), kInstallerByteLimit, [&](const char* bytes, size_t count) {
            buffer.append(bytes, count);
            Sleep(c.sinkPauseMs);
        });
        // Cleared only after the transfer returns, so handledDuringTransfer is true only if the
        // closure ran inside it.
        transferring = false;
        EXPECT_TRUE(handledDuringTransfer);
        EXPECT_TRUE(nestedRequestRefused);
        // The refused nested request must leave the outer body whole.
        EXPECT_EQ(buffer.size(), c.size);
    }
}

// Ways a transfer ends silently while it waits: the check cancelled, its connection destroyed,
// the thread asked to quit. None calls the events or the sink again, none waits for the server.
TEST_F(HttpConnectionTest, CancelledTransfersEndAtTheirNextWakeUp) {
    const MessageProbe probe;
    ASSERT_TRUE(probe.Ready());
    enum class Stop { kCancel, kDestroy, kQuit };
    struct Case {
        const char* what;
        const wchar_t* path;
        Stop stop;
        bool duringBody;  // else while the headers are awaited
    } const cases[] = {
        {"cancel while the body stalls", L"/stall/3000/big.bin", Stop::kCancel, true},
        {"cancel while the headers are late", L"/delay/3000/big.bin", Stop::kCancel, false},
        {"destruction while the body stalls", L"/stall/3000/big.bin", Stop::kDestroy, true},
        {"destruction while the headers are late", L"/delay/3000/big.bin", Stop::kDestroy, false},
        {"quit while the body stalls", L"/stall/3000/big.bin", Stop::kQuit, true},
        {"quit while the headers are late", L"/delay/3000/big.bin", Stop::kQuit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The connection lives on the heap so that the stop closure can delete it mid-transfer.
        // std::exchange nulls the pointer, so the delete at the end does nothing in that case.
        auto* doomed = new HttpConnection();
        bool stopped = false;
        int callsAfterStop = 0, begins = 0;
        const auto stop = [&] {
            stopped = true;
            switch (c.stop) {
            case Stop::kCancel: doomed->Cancel(); break;
            case Stop::kDestroy: delete std::exchange(doomed, nullptr); break;
            // Posts WM_QUIT with exit code 7. The transfer must end and leave that message queued
            // for the caller's own loop.
            case Stop::kQuit: PostQuitMessage(7); break;
            }
        };
        doomed->SetWorkEvents({[&](int64_t) {
                                   ++begins;
                                   // For body cases the stop is posted from begin(). Otherwise it
                                   // is posted before the call, so it runs while the headers are
                                   // awaited.
                                   if (c.duringBody) probe.Post(stop);
                               },
                               [&](int64_t) { callsAfterStop += stopped; }, [&] { callsAfterStop += stopped; }});
        if (!c.duringBody) probe.Post(stop);
        const Stopwatch watch;
        EXPECT_THROW(
            doomed->GetToSink(ServerUrl(c.path), kInstallerByteLimit, [&](const char*, size_t) { callsAfterStop += stopped; }),
            OperationCancelled);
        // Must end well before the server's 3 s delay, in under 2000 ms.
        EXPECT_LT(watch.Ms(), 3000 - kSlackMs);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(callsAfterStop, 0);
        EXPECT_EQ(begins, c.duringBody ? 1 : 0);

        if (c.stop == Stop::kCancel) {
            // A cancelled check never fetches again.
            const Stopwatch later;
            // A cancelled connection refuses at once, well within 100 ms, instead of waiting out
            // the 3 s delay.
            EXPECT_THROW(doomed->GetText(ServerUrl(L"/delay/3000/page.html")), OperationCancelled);
            EXPECT_LT(later.Ms(), 100);
        }
        if (c.stop == Stop::kQuit) {
            MSG message;
            // The quit message the transfer saw must still be in the queue with its code.
            ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(message.wParam, 7u);
        }
        delete doomed;
    }
}

}  // namespace
}  // namespace kelvane::testing_http
