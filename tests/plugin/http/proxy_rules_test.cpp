/*
 * These tests pin down the proxy rule helpers. ProxyForScheme picks a proxy from a settings list,
 * and Bypassed matches hosts against a bypass list. BypassesFixedProxy adds the implicit loopback
 * rule. ProxyCredentialsFor and SchemesFor decide which credentials and authentication schemes a
 * proxy may receive. The wildcard test also bounds the matcher's running time, so a backtracking
 * matcher fails it.
 */
#include "plugin/http/proxy_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace kelvane {
namespace {

using ::testing::ElementsAre;

TEST(ProxyRules, TheListsEntryForTheSchemeOrTheOneForAll) {
    const struct {
        const wchar_t* list;
        bool secure;
        const wchar_t* proxy;
    } cases[] = {
        {L"proxy.corp:8080", false, L"proxy.corp:8080"},
        {L"proxy.corp:8080", true, L"proxy.corp:8080"},
        {L"http=web.corp:80;https=tls.corp:443", false, L"web.corp:80"},
        {L"http=web.corp:80;https=tls.corp:443", true, L"tls.corp:443"},
        {L"HTTP=web.corp:80; ftp=ftp.corp:21", true, L""},
        {L"ftp=ftp.corp:21;all.corp:3128", true, L"all.corp:3128"},
        {L"http=http://web.corp:80", false, L"web.corp:80"},
        {L"", false, L""},
    };
    // The list and the secure flag are printed on failure, since several rows share a list.
    for (const auto& c : cases)
        EXPECT_EQ(ProxyForScheme(c.list, c.secure), c.proxy) << testing::PrintToString(std::wstring(c.list)) << c.secure;
}

TEST(ProxyRules, BypassListSendsMatchingHostsDirect) {
    const struct {
        const wchar_t* list;
        const wchar_t* host;
        unsigned port;
        bool bypassed;
    } cases[] = {
        {L"<local>", L"intranet", 80, true},
        {L"<local>", L"localhost", 80, true},
        {L"<local>", L"www.example.org", 80, false},
        {L"<local>", L"127.0.0.1", 80, false},
        {L"127.*", L"127.0.0.1", 8080, true},
        {L"127.*", L"localhost", 8080, false},
        {L"*.example.org;<local>", L"DL.Example.ORG", 80, true},
        {L"*.example.org", L"example.org", 80, false},
        {L"www.example.org:8080", L"www.example.org", 8080, true},
        {L"www.example.org:8080", L"www.example.org", 80, false},
        {L"http://www.example.org", L"www.example.org", 80, true},
        {L"10.*, 192.168.*  127.0.0.1", L"127.0.0.1", 1, true},
        {L"", L"localhost", 80, false},
        // An IPv6 literal has no dot, but it is no local name.
        {L"<local>", L"::1", 80, false},
        {L"<local>", L"[::1]", 80, false},
        {L"<local>", L"[fe80::1]", 80, false},
        {L"<-loopback>", L"<-loopback>", 80, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bypassed(c.list, c.host, c.port), c.bypassed)
            << testing::PrintToString(std::wstring(c.list)) << " " << testing::PrintToString(std::wstring(c.host));
}

TEST(ProxyRules, LoopbackPassesTheFixedProxyUnlessTheListSaysLoopback) {
    const struct {
        const wchar_t* list;
        const wchar_t* host;
        bool bypassed;
    } cases[] = {
        {L"", L"localhost", true},
        {L"", L"LocalHost", true},
        {L"", L"127.0.0.1", true},
        {L"", L"::1", true},
        {L"", L"[::1]", true},
        // Windows leaves the rest of 127/8, and names that merely begin like loopback, to the list.
        {L"", L"127.0.0.2", false},
        {L"", L"localhost.example.org", false},
        {L"", L"www.example.org", false},
        {L"<-loopback>", L"localhost", false},
        {L"<-LOOPBACK>", L"127.0.0.1", false},
        {L"*.example.org;<-loopback>", L"[::1]", false},
        {L"<-loopback>;127.*", L"127.0.0.1", true},
        {L"<-loopback>", L"www.example.org", false},
        {L"*.example.org", L"dl.example.org", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BypassesFixedProxy(c.list, c.host, 80), c.bypassed)
            << testing::PrintToString(std::wstring(c.list)) << " " << testing::PrintToString(std::wstring(c.host));
}

// A "*" matches any run including an empty one, and "**" acts as "*". Each match must cover the
// whole host: "*a*b*c" fails on "xaybzcd" because the trailing d is left over.
TEST(ProxyRules, WildcardsMatchAnyRunWithoutBacktrackingWithoutEnd) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* host;
        bool bypassed;
    } cases[] = {
        {L"*", L"anything.example.org", true},
        {L"**.example.org", L"dl.example.org", true},
        {L"*a*b*c", L"xaybzc", true},
        {L"*a*b*c", L"xaybzcd", false},
        {L"a*a*a", L"aaa", true},
        {L"a*a*a", L"aa", false},
        {L"*ab", L"aab", true},
        {L"*.corp*", L"www.corp.example.org", true},
        {L"dl*.example.org", L"dl.example.net", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bypassed(c.pattern, c.host, 80), c.bypassed)
            << testing::PrintToString(std::wstring(c.pattern)) << " " << testing::PrintToString(std::wstring(c.host));

    // Fourteen "*a" groups against forty characters with no match at the end: a matcher that tries
    // every split takes longer than the age of the universe, a linear one microseconds.
    std::wstring pattern;
    // The pattern grows to fourteen "*a" pairs, 28 characters.
    for (int i = 0; i < 14; ++i) pattern += L"*a";
    // The final "*b" makes the match fail on a host of all a's, which forces a matcher to explore
    // every split before it gives up.
    pattern += L"*b";
    const std::wstring host(40, L'a');
    // The quickest of a few runs, so that a busy machine's pre-emption does not count.
    auto quickest = std::chrono::steady_clock::duration::max();
    // Five timed runs are made, and only the fastest counts.
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Bypassed(pattern, host, 80));
        // quickest starts at the largest duration, so the first run always replaces it.
        quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
    }
    // One millisecond is far above a linear scan of 40 characters, yet far below the time a
    // split-trying matcher needs.
    EXPECT_LT(quickest, std::chrono::milliseconds(1));
}

// A user given in the settings is passed only to a proxy that came from the settings, the system's
// fixed proxy or its script. A detected proxy always gets the logged-on user, even when a user is
// given. With no proxy origin, or a settings proxy without a user, no credentials go anywhere.
TEST(ProxyRules, PasswordGoesOnlyToANamedProxyAndLogonOnlyThroughNegotiateOrNtlm) {
    const struct {
        ProxyOrigin origin;
        bool userGiven;
        ProxyCredentials credentials;
    } cases[] = {
        {ProxyOrigin::None, true, ProxyCredentials::None},
        {ProxyOrigin::None, false, ProxyCredentials::None},
        {ProxyOrigin::Settings, true, ProxyCredentials::SettingsUser},
        {ProxyOrigin::Settings, false, ProxyCredentials::None},
        {ProxyOrigin::SystemFixed, true, ProxyCredentials::SettingsUser},
        {ProxyOrigin::SystemFixed, false, ProxyCredentials::LoggedOnUser},
        {ProxyOrigin::SystemScript, true, ProxyCredentials::SettingsUser},
        {ProxyOrigin::SystemScript, false, ProxyCredentials::LoggedOnUser},
        {ProxyOrigin::Detected, true, ProxyCredentials::LoggedOnUser},
        {ProxyOrigin::Detected, false, ProxyCredentials::LoggedOnUser},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProxyCredentialsFor(c.origin, c.userGiven), c.credentials) << static_cast<int>(c.origin) << " " << c.userGiven;

    // The logged-on user goes only through Negotiate or NTLM. The settings user may also use
    // Digest and Basic, in this order of preference. No credentials means no schemes at all.
    EXPECT_THAT(SchemesFor(ProxyCredentials::LoggedOnUser), ElementsAre(AuthScheme::Negotiate, AuthScheme::Ntlm));
    EXPECT_THAT(SchemesFor(ProxyCredentials::SettingsUser),
                ElementsAre(AuthScheme::Negotiate, AuthScheme::Ntlm, AuthScheme::Digest, AuthScheme::Basic));
    EXPECT_TRUE(SchemesFor(ProxyCredentials::None).empty());
}

}  // namespace
}  // namespace kelvane
