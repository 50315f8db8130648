// The proxy the user's Internet settings name, when the proxy box is empty, and TLS 1.2 and later,
// against the test servers and the real proxies of tools/with-test-servers.sh. The settings are
// written into this prefix's registry as Windows stores them.
#include <windows.h>
#include <wincrypt.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/environment_variable.h"
#include "common/latin1.h"
#include "common/utf8_text.h"
#include "plugin/http/http_texts.h"
#include "tests/plugin/http/http_client_fixture.h"
#include "tests/support/internet_settings.h"

namespace kelvane::testing_http {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using testing::WriteInternetSettings;
constexpr DWORD kDirect = testing::kDirect, kFixedProxy = testing::kFixedProxy, kScript = testing::kProxyScript,
                kDetect = testing::kDetectProxy;

std::wstring AuthProxy() { return L"localhost:" + EnvironmentVariable(L"KELVANE_TEST_PROXY_PORT"); }
constexpr wchar_t kNobodyListens[] = L"localhost:1";
using testing::kLoopbackThroughProxy;

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The address's echo, as the page and as a download; both must have gone the same way.
std::string EchoBothWays(HttpConnection& connection, const std::wstring& url) {
    const std::string page = NarrowLatin1(connection.GetText(url));
    std::string download;
    connection.GetToSink(url, kInstallerByteLimit, AppendTo(download));
    EXPECT_EQ(page.find("kelvane-test-proxy") != std::string::npos, download.find("kelvane-test-proxy") != std::string::npos)
        << download;
    return page;
}

class SystemProxyTest : public HttpConnectionTest {
protected:
    static void SetUpTestSuite() {
        HttpConnectionTest::SetUpTestSuite();
        // Through the proxy for every host but "localhost".
        std::ofstream(std::filesystem::path(L"Z:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_ROOT")) / "proxy.pac")
            << "function FindProxyForURL(url, host) {\n"
               "  if (host == \"localhost\") return \"DIRECT\";\n"
               "  return \"PROXY "
            << ToUtf8(OpenProxy()) << "\";\n}\n";
    }
    void TearDown() override { WriteInternetSettings(kDirect); }
};

TEST_F(SystemProxyTest, TheSystemsProxyServesEachAddressAsItsSettingsSay) {
    const std::wstring server = ServerUrl(L"/echo");
    const std::wstring byName = L"http://localhost:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT") + L"/echo";
    const std::wstring script = ServerUrl(L"/proxy.pac");
    struct Case {
        const char* what;
        DWORD flags;
        std::wstring proxy, bypass, script, url;
        bool throughProxy;
    } const cases[] = {
        // The test servers all live on loopback, which the fixed proxy serves only when told to.
        {"fixed proxy", kDirect | kFixedProxy, OpenProxy(), kLoopbackThroughProxy, L"", server, true},
        {"fixed proxy, loopback address direct", kDirect | kFixedProxy, OpenProxy(), L"", L"", server, false},
        {"fixed proxy, localhost direct", kDirect | kFixedProxy, OpenProxy(), L"*.example.org", L"", byName, false},
        {"bypass list naming loopback", kDirect | kFixedProxy, OpenProxy(), L"<-loopback>;127.*", L"", server, false},
        {"bypass list <local>, a name without a dot", kDirect | kFixedProxy, OpenProxy(), L"<-loopback>;<local>", L"", byName,
         false},
        {"bypass list <local>, an address", kDirect | kFixedProxy, OpenProxy(), L"<-loopback> <local>", L"", server, true},
        {"script choosing the proxy", kDirect | kScript, L"", L"", script, server, true},
        {"script choosing DIRECT", kDirect | kScript, L"", L"", script, byName, false},
        {"script: a redirect from DIRECT to the proxy", kDirect | kScript, L"", L"", script,
         L"http://localhost:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT") + L"/relocate/127.0.0.1/echo", true},
        {"script: a redirect from the proxy to DIRECT", kDirect | kScript, L"", L"", script,
         ServerUrl(L"/relocate/localhost/echo"), false},
        {"script nobody serves", kDirect | kScript, L"", L"", L"http://127.0.0.1:1/proxy.pac", server, false},
        {"script missing", kDirect | kScript, L"", L"", ServerUrl(L"/missing.pac"), server, false},
        {"script failing, fixed proxy after it", kDirect | kScript | kFixedProxy, OpenProxy(), kLoopbackThroughProxy,
         ServerUrl(L"/missing.pac"), server, true},
        {"detection finding nothing", kDirect | kDetect, L"", L"", L"", server, false},
        {"no proxy", kDirect, OpenProxy(), L"", L"", server, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteInternetSettings(c.flags, c.proxy, c.bypass, c.script);
        const std::string echo = EchoBothWays(connection, c.url);
        if (c.throughProxy) {
            EXPECT_THAT(echo, HasSubstr("kelvane-test-proxy"));
            EXPECT_THAT(echo, HasSubstr("Pragma: no-cache\r\n"));
        } else {
            EXPECT_THAT(echo, Not(HasSubstr("kelvane-test-proxy")));
            EXPECT_THAT(echo, Not(HasSubstr("Pragma")));
        }
    }
}

TEST_F(SystemProxyTest, CredentialsGoToTheProxyThatAsksAndTheSettingsProxyComesFirst) {
    const std::wstring user = EnvironmentVariable(L"KELVANE_TEST_PROXY_USER"),
                       password = EnvironmentVariable(L"KELVANE_TEST_PROXY_PASSWORD");
    struct Case {
        const char* what;
        std::wstring systemProxy, settingsHost, settingsUser, settingsPassword;
        bool reached;
    } const cases[] = {
        {"system proxy asking, settings holding the credentials", AuthProxy(), L"", user, password, true},
        {"system proxy asking, wrong password", AuthProxy(), L"", user, L"wrong", false},
        // The logon goes only through Negotiate or NTLM, which this proxy does not offer.
        {"system proxy asking, no credentials in the settings", AuthProxy(), L"", L"", L"", false},
        {"the settings' proxy before the system's", kNobodyListens, L"localhost", user, password, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteInternetSettings(kDirect | kFixedProxy, c.systemProxy, kLoopbackThroughProxy);
        connection.ApplyCheckSettings(c.settingsHost,
                                      c.settingsHost.empty() ? L"" : EnvironmentVariable(L"KELVANE_TEST_PROXY_PORT"),
                                      c.settingsUser, c.settingsPassword);
        if (c.reached) {
            EXPECT_THAT(Echo(connection), HasSubstr("kelvane-test-proxy"));
        } else {
            EXPECT_THROW(Echo(connection), HttpError);
        }
    }
}

TEST_F(SystemProxyTest, AScriptsProxiesAreTriedInOrderWhileTheyCannotBeReached) {
    // Wine's WinHTTP (8.0) hands over only the first entry of "PROXY a; PROXY b", but one entry's
    // proxies split by commas whole: enough to see the connection try them in order.
    const std::filesystem::path root(L"Z:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_ROOT"));
    const std::string open = ToUtf8(OpenProxy()), dead = ToUtf8(kNobodyListens);
    const struct {
        const char* script;
        std::string proxies;
        bool reached;
    } cases[] = {
        {"failover-dead-first.pac", dead + "," + open, true},
        {"failover-open-first.pac", open + "," + dead, true},
        {"failover-dead-only.pac", dead, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::ofstream(root / c.script) << "function FindProxyForURL(url, host) { return \"PROXY " << c.proxies << "\"; }\n";
        WriteInternetSettings(kDirect | kScript, L"", L"", ServerUrl(L"/" + WidenLatin1(c.script)));
        connection.ApplyCheckSettings(L"", L"", L"", L"");
        if (c.reached) {
            EXPECT_THAT(Echo(connection), HasSubstr("kelvane-test-proxy"));
        } else {
            EXPECT_THROW(Echo(connection), HttpError);
        }
    }
}

// The Proxy-Authorization that the server got with each request whose target contains the text.
std::vector<std::string> CredentialsSeenFor(const std::string& text) {
    std::vector<std::string> seen;
    for (const LoggedRequest& request : LoggedRequests())
        if (request.target.find(text) != std::string::npos) seen.push_back(request.proxyAuthorization);
    return seen;
}

// The update server in a relaying proxy's place: it answers a request for any address itself, and
// logs the credentials that reach it, as a server behind a proxy that passes them on would see them.
TEST_F(SystemProxyTest, APasswordGoesToNoServerBehindAProxyOrReachedDirectly) {
    const std::wstring user = EnvironmentVariable(L"KELVANE_TEST_PROXY_USER"),
                       password = EnvironmentVariable(L"KELVANE_TEST_PROXY_PASSWORD");
    // By address, and the pages by a name of their own: some WinHTTPs take a proxy with the
    // server's name for none.
    const std::wstring relay = L"127.0.0.1:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT");
    const std::wstring origin = L"http://origin.test/";
    const std::wstring port = EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT");
    struct Case {
        const char* what;
        DWORD flags;
        std::wstring systemProxy, settingsHost, url;
        bool firstAnswered;        // a page through the same proxy before the 407
        bool credentialsExpected;  // the 407 that came first: the proxy's own, as far as anyone can tell
    } const cases[] = {
        {"the settings' proxy answered, then a 407 from behind it", kDirect, L"", L"127.0.0.1",
         origin + L"proxyauth/after-settings", true, false},
        {"the system's proxy answered, then a 407 from behind it", kDirect | kFixedProxy, relay, L"",
         origin + L"proxyauth/after-system", true, false},
        {"a 407 from the settings' proxy before anything else", kDirect, L"", L"127.0.0.1", origin + L"proxyauth/first", false,
         true},
        {"no proxy anywhere: a server answering 407", kDirect, L"", L"", ServerUrl(L"/proxyauth/direct"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteInternetSettings(c.flags, c.systemProxy);
        connection.ApplyCheckSettings(c.settingsHost, c.settingsHost.empty() ? L"" : port, user, password);
        if (c.firstAnswered) {
            EXPECT_NO_THROW(connection.GetText(origin + L"page.html"));
        }
        EXPECT_THROW(connection.GetText(c.url), HttpError);
        const std::string target = ToUtf8(c.url.substr(c.url.find(L"/proxyauth/")));
        const std::vector<std::string> seen = CredentialsSeenFor(target);
        if (c.credentialsExpected) {
            EXPECT_THAT(seen, Contains(HasSubstr("Basic ")));
        } else {
            EXPECT_EQ(seen, std::vector<std::string>{""});
        }
    }
}

// The certificates for "localhost" of the servers that offer one TLS version alone, trusted by this
// prefix before any test runs: Wine reads the trusted roots once, at a process's first https
// request, so a test that met an untrusted server first would leave these untrusted too.
class TrustedTestCertificates : public ::testing::Environment {
public:
    void SetUp() override {
        HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        ASSERT_NE(roots, nullptr);
        for (const auto& file : std::filesystem::directory_iterator(L"Z:" + EnvironmentVariable(L"KELVANE_TEST_CERTIFICATES"))) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<char> der{std::istreambuf_iterator<char>(in), {}};
            EXPECT_TRUE(CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                         nullptr));
        }
        CertCloseStore(roots, 0);
    }
};
[[maybe_unused]] ::testing::Environment* const kTrustedTestCertificates =
    ::testing::AddGlobalTestEnvironment(new TrustedTestCertificates);

// The servers that offer one TLS version alone.
class TlsTest : public SystemProxyTest {
protected:
    static std::wstring Page(const wchar_t* portVariable) {
        return L"https://localhost:" + EnvironmentVariable(portVariable) + L"/page.html";
    }
    static constexpr wchar_t kPage[] = L"<html><body>Kelvane test page</body></html>\n";
};

TEST_F(TlsTest, AServerOfferingOnlyTls12IsReached) { EXPECT_EQ(connection.GetText(Page(L"KELVANE_TEST_TLS12_PORT")), kPage); }

// Servers that keep to one TLS 1.2 suite that Windows 7's Schannel has (it lacks ECDHE-RSA with
// AES-GCM): the program's own protocol settings reach them. That Windows 7 itself does, only
// Windows 7 shows (docs/windows-checks.md).
TEST_F(TlsTest, ServersKeepingToASuiteWindows7HasAreReached) {
    for (const wchar_t* server : {L"KELVANE_TEST_TLS12_ECDHE_CBC_PORT", L"KELVANE_TEST_TLS12_RSA_GCM_PORT"}) {
        SCOPED_TRACE(ToUtf8(server));
        try {
            EXPECT_EQ(connection.GetText(Page(server)), kPage);
        } catch (const HttpError& error) {
            ADD_FAILURE() << ToUtf8(error.message());
        }
    }
}

// WinHTTP takes a proxy named like the server for no proxy at all: the proxy by its address, the
// page by its name.
TEST_F(TlsTest, HttpsGoesThroughTheSystemsProxy) {
    // The proxy is in the way: one nobody runs ends the request.
    WriteInternetSettings(kDirect | kFixedProxy, L"127.0.0.1:1", kLoopbackThroughProxy);
    EXPECT_THROW(connection.GetText(Page(L"KELVANE_TEST_TLS12_PORT")), HttpError);
    // Through a proxy that runs, the page arrives: only a tunnel (CONNECT) brings it.
    WriteInternetSettings(kDirect | kFixedProxy, L"127.0.0.1:" + EnvironmentVariable(L"KELVANE_TEST_OPEN_PROXY_PORT"),
                          kLoopbackThroughProxy);
    EXPECT_EQ(connection.GetText(Page(L"KELVANE_TEST_TLS12_PORT")), kPage);
}

TEST_F(TlsTest, AServerOfferingNothingNewerThanTls10IsRefused) {
    try {
        connection.GetText(Page(L"KELVANE_TEST_TLS10_PORT"));
        FAIL() << "TLS 1.0 was accepted";
    } catch (const HttpError& e) {
        EXPECT_NE(e.message().find(http_text::kNoSecureChannel), std::wstring::npos) << e.what();
    }
}

TEST_F(TlsTest, AServerOfferingOnlyTls13IsReached) {
    // Wine's WinHTTP (8.0) does not hand TLS 1.3 on to its TLS layer: docs/windows-checks.md.
    if (UnderWine()) GTEST_SKIP() << "no TLS 1.3 in Wine's WinHTTP";
    EXPECT_EQ(connection.GetText(Page(L"KELVANE_TEST_TLS13_PORT")), kPage);
}

}  // namespace
}  // namespace kelvane::testing_http
