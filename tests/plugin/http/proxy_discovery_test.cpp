// Finding the system's proxy while the window thread keeps answering: scripts that never come or
// come late, and detection, against the test servers of tools/with-test-servers.sh, with another
// thread asking this thread's window how long it takes to answer, as another program would. The
// settings are written into this prefix's registry as Windows stores them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/environment_variable.h"
#include "common/unique_handle.h"
#include "plugin/http/discovery_memory.h"
#include "tests/plugin/http/http_client_fixture.h"
#include "tests/support/answer_watch.h"
#include "tests/support/internet_settings.h"

namespace kelvane::testing_http {
namespace {

// What the window may take to answer, as a user sees it: well short of "not responding".
constexpr int64_t kLongestAnswerMs = 250;

bool ThroughProxy(const std::string& echo) { return echo.find("kelvane-test-proxy") != std::string::npos; }

// How often the server was asked for a target that contains the text.
size_t RequestsFor(const std::string& text) {
    const auto requests = LoggedRequests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const LoggedRequest& request) { return request.target.find(text) != std::string::npos; });
}

class ProxyDiscoveryTest : public HttpConnectionTest {
protected:
    void SetUp() override {
        HttpConnectionTest::SetUp();
        window.reset(::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
        ASSERT_TRUE(window);
    }
    void TearDown() override { testing::WriteInternetSettings(testing::kDirect); }

    // The echo of one address, with the check's time and the window's longest answer meanwhile.
    struct Fetched {
        std::string echo;
        int64_t ms, longestAnswerMs;
    };
    Fetched FetchWatched() {
        testing::AnswerWatch watch(window.get());
        const Stopwatch fetching;
        Fetched fetched{Echo(connection), 0, 0};
        fetched.ms = fetching.Ms();
        fetched.longestAnswerMs = watch.Stop();
        return fetched;
    }

    UniqueWindow window;
};

TEST_F(ProxyDiscoveryTest, AScriptOrDetectionThatKeepsTheCheckWaitingGivesWayToTheNextSettingWhileTheWindowAnswers) {
    const struct {
        const char* what;
        uint32_t flags;
        std::wstring proxy, script;
        std::string scriptTarget;  // the script's requests, counted
        bool throughProxy;
    } cases[] = {
        {"a script server that accepts and never answers", testing::kDirect | testing::kProxyScript, L"",
         ServerUrl(L"/delay/600000/never/proxy.pac"), "/never/", false},
        {"a script that comes after 30 s, the fixed proxy next", testing::kDirect | testing::kProxyScript | testing::kFixedProxy,
         OpenProxy(), ServerUrl(L"/delay/30000/late/proxy.pac"), "/late/", true},
        {"detection with nothing answering it", testing::kDirect | testing::kDetectProxy, L"", L"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteInternetSettings(c.flags, c.proxy, testing::kLoopbackThroughProxy, c.script);
        connection.ApplyCheckSettings(L"", L"", L"", L"");
        const size_t scriptRequestsBefore = c.scriptTarget.empty() ? 0 : RequestsFor(c.scriptTarget);
        const Fetched first = FetchWatched();
        EXPECT_LE(first.longestAnswerMs, kLongestAnswerMs);
        EXPECT_LE(first.ms, DiscoveryMemory::kTimeMs + kSlackMs);
        EXPECT_EQ(ThroughProxy(first.echo), c.throughProxy) << first.echo;

        // The check's next address (a mirror, a redirect) does not wait for the same script again.
        const Fetched next = FetchWatched();
        EXPECT_LE(next.longestAnswerMs, kLongestAnswerMs);
        EXPECT_LE(next.ms, kSlackMs);
        EXPECT_EQ(ThroughProxy(next.echo), c.throughProxy) << next.echo;
        if (!c.scriptTarget.empty()) {
            EXPECT_EQ(RequestsFor(c.scriptTarget) - scriptRequestsBefore, 1u);
        }
    }
}

}  // namespace
}  // namespace kelvane::testing_http
