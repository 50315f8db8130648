/*
 * Table tests for three proxy decisions: which entry of a proxy list serves an http or https
 * request, whether a bypass list sends a host direct, and which credentials and authentication
 * schemes a proxy may receive. The last depends on where the proxy came from and on whether a user
 * name was given.
 */
#include "plugin/check/proxy_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bypassed(c.list, c.host, c.port), c.bypassed)
            << testing::PrintToString(std::wstring(c.list)) << " " << testing::PrintToString(std::wstring(c.host));
}

// The settings user goes to a proxy from the settings or from the system's fixed or script
// setting, and only when a user was given. A detected proxy always gets the logged-on user, and a
// settings proxy without a user gets no credentials.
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

    // ElementsAre also checks the order: Negotiate before NTLM, and for the settings user Digest
    // and Basic only after both.
    EXPECT_THAT(SchemesFor(ProxyCredentials::LoggedOnUser), ElementsAre(AuthScheme::Negotiate, AuthScheme::Ntlm));
    EXPECT_THAT(SchemesFor(ProxyCredentials::SettingsUser),
                ElementsAre(AuthScheme::Negotiate, AuthScheme::Ntlm, AuthScheme::Digest, AuthScheme::Basic));
    EXPECT_TRUE(SchemesFor(ProxyCredentials::None).empty());
}

}  // namespace
}  // namespace kelvane
