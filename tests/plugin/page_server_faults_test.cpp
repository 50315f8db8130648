// A manifest page server that misbehaves, and a proxy that wants other credentials: the check
// ends as a failed fetch, or, for junk fetched fine, with one line and the window idle; either
// way having written nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "manifest/manifest_page.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

using namespace form1;

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kPage[] = "ver/kelvane.html";
const std::wstring kConnectionFailed = L"なんらかの原因で接続できませんでした。";
constexpr wchar_t kTimedOut[] = L"サーバーから応答がありませんでした (タイムアウト)。";

class PageServerFaults : public CheckTest {
protected:
    // A page that, fetched as it is, ends the check up to date.
    std::string UpToDatePage() const {
        ManifestPage page = NewerHostPage();
        page.ver = std::string("2.65:") + kOldHostNumber;
        return publish::WriteManifestPage(page.Text(), settings::kScramblerKey);
    }
    void PublishUpToDatePage() { served->Put(kPage, UpToDatePage()); }

    void ServePageFrom(const std::wstring& address) { ::SetEnvironmentVariableW(L"KELVANE_TEST_MANIFEST_URL", address.c_str()); }

    // The failure's line, and after it the line that names the cause when there is one.
    void ExpectConnectionFailed(const HostRun& run, const std::wstring& cause) {
        EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
        ExpectWindow(run, {.settingsShown = true,
                           .checkEnabled = true,
                           .stageShown = false,
                           .status = kChecking + L"\r\n" + kConnectionFailed + (cause.empty() ? L"" : L"\r\n" + cause),
                           .windowShown = true});
    }

    // Nothing outside the data folder, and nothing in it but the updater the test put there.
    void ExpectNothingWritten() {
        EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
        EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvanew.exe"}));
        EXPECT_EQ(ConfirmationRecord(), (std::pair{-1, -1}));
    }
};

// ---- Faults of the fetch: every one ends as a failed fetch ---------------------------------------

struct FetchFaultCase {
    const char* name;
    std::wstring (*address)(const ServedFolder& served);
    size_t pageBytes;       // the page grown to this size with a comment; 0: as published
    ULONGLONG readTimeOut;  // the check's read time-out is what ends it: it lasts at least this
    const wchar_t* cause;   // the line after the failure's; empty for none
};

class FetchFault : public PageServerFaults, public ::testing::WithParamInterface<FetchFaultCase> {};

TEST_P(FetchFault, EndsAsAFailedFetchHavingWrittenNothing) {
    std::string page = UpToDatePage();
    if (const size_t size = GetParam().pageBytes) page += "<!--" + std::string(size - page.size() - 7, 'x') + "-->";
    served->Put(kPage, page);
    ServePageFrom(GetParam().address(*served));
    const ULONGLONG start = ::GetTickCount64();
    const HostRun run = RunMenuCheck({});
    const ULONGLONG elapsed = ::GetTickCount64() - start;

    ExpectConnectionFailed(run, GetParam().cause);
    ExpectNothingWritten();
    EXPECT_GE(elapsed, GetParam().readTimeOut);
    // Nothing waits past the read time-out: only the host's start and the check's own steps add to it.
    EXPECT_LT(elapsed, GetParam().readTimeOut + 15000);
}

std::wstring Misbehaving(const ServedFolder& served, const char* misbehaviour) { return served.WideUrl(kPage, misbehaviour); }

INSTANTIATE_TEST_SUITE_P(
    Faults, FetchFault,
    ::testing::Values(
        // Without a proxy, a server nobody runs has no cause of its own to name.
        FetchFaultCase{"NobodyListens", [](const ServedFolder&) { return std::wstring(L"http://127.0.0.1:1/ver/kelvane.html"); },
                       0, 0, L""},
        FetchFaultCase{"ServerError", [](const ServedFolder& s) { return Misbehaving(s, "status/500/"); }, 0, 0,
                       L"サーバーがエラーを返しました (HTTP 500)。"},
        FetchFaultCase{"GatewayTimeOut", [](const ServedFolder& s) { return Misbehaving(s, "status/504/"); }, 0, 0,
                       L"サーバーがエラーを返しました (HTTP 504)。"},
        FetchFaultCase{"EndlessRedirects", [](const ServedFolder& s) { return Misbehaving(s, "redirect/100000/"); }, 0, 0, L""},
        FetchFaultCase{"HeadersPastTheReadTimeOut", [](const ServedFolder& s) { return Misbehaving(s, "delay/12500/"); }, 0,
                       10000, kTimedOut},
        FetchFaultCase{"BodyStalledPastTheReadTimeOut", [](const ServedFolder& s) { return Misbehaving(s, "stall/12500/"); }, 0,
                       10000, kTimedOut},
        FetchFaultCase{"ClosedMidPage", [](const ServedFolder& s) { return Misbehaving(s, "drop/"); }, 0, 0, L""},
        FetchFaultCase{"PageOverOneMiB", [](const ServedFolder& s) { return Misbehaving(s, ""); }, (size_t{1} << 20) + 1, 0, L""},
        FetchFaultCase{"PageOfSeveralMiB", [](const ServedFolder& s) { return Misbehaving(s, ""); }, size_t{6} << 20, 0, L""},
        FetchFaultCase{"EndlessPage", [](const ServedFolder& s) { return Misbehaving(s, "endless/"); }, 0, 0, L""}),
    [](const ::testing::TestParamInfo<FetchFaultCase>& info) { return info.param.name; });

// ---- Junk fetched fine: one line, the window idle ------------------------------------------------

struct JunkPageCase {
    const char* name;
    std::string (*page)();
    const char* misbehaviour;
};

class JunkPage : public PageServerFaults, public ::testing::WithParamInterface<JunkPageCase> {};

TEST_P(JunkPage, EndsWithOneLineAndTheWindowIdleHavingWrittenNothing) {
    served->Put(kPage, GetParam().page());
    ServePageFrom(served->WideUrl(kPage, GetParam().misbehaviour));
    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    // The line says that nothing could be read, not that one value is wrong.
    ExpectWindow(run, {.settingsShown = true,
                       .checkEnabled = true,
                       .stageShown = false,
                       .status = kChecking + L"\r\n更新情報を読み取れませんでした。",
                       .windowShown = true});
    ExpectNothingWritten();
}

// The page as UTF-16 (little-endian, with its byte-order mark), as some editors save it.
std::string Utf16(const std::string& page) {
    std::string wide = "\xFF\xFE";
    for (const char c : page) wide += std::string{c, '\0'};
    return wide;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, JunkPage,
    ::testing::Values(JunkPageCase{"RandomBytes", [] { return ArbitraryBytes(256 * 1024); }, ""},
                      JunkPageCase{"BlockThatDecodesToRandomBytes",
                                   [] { return publish::WriteManifestPage(ArbitraryBytes(48 * 1024), settings::kScramblerKey); },
                                   ""},
                      JunkPageCase{"EmptyAnswer", [] { return std::string("never sent"); }, "empty/"},
                      JunkPageCase{"Utf16Page",
                                   [] {
                                       ManifestPage page;
                                       return Utf16(publish::WriteManifestPage(page.Text(), settings::kScramblerKey));
                                   },
                                   ""},
                      JunkPageCase{"CompressedPage",
                                   [] { return std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03") + ArbitraryBytes(4096); },
                                   ""}),
    [](const ::testing::TestParamInfo<JunkPageCase>& info) { return info.param.name; });

// ---- The proxy of the window's boxes --------------------------------------------------------------

struct ProxyCase {
    const char* name;
    std::wstring user;      // "*": the proxy's own
    std::wstring password;  // "*": the proxy's own
    bool fetched;
    std::wstring cause;  // the line after the failure's
};

const std::wstring kProxyWantsCredentials = L"プロキシが認証を求めています。設定の「User」と「Pass」を確かめてください。";
// tinyproxy (1.11) refuses wrong credentials with 401, as a server would, not with a second 407.
const std::wstring kProxyRefusedAs401 = L"サーバーまたはプロキシがエラーを返しました (HTTP 401)。";

class ProxyCredentials : public PageServerFaults, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyCredentials, OnlyThoseTheProxyWantsFetchThePage) {
    PublishUpToDatePage();
    std::vector<std::wstring> script = UseTestProxy(GetParam().user, GetParam().password);
    script.insert(script.end(), {std::wstring(L"menu\t") + kCheckCommand, L"settle", L"dump", L"close"});
    const HostRun run = Run(script);

    if (GetParam().fetched) {
        ExpectWindow(run, {.checkEnabled = true,
                           .status = L"最新VerのBecky!(2.65)であろうと思われます。\r\n"
                                     L"KelvaneはBecky!の新しい更新がないか定期的に確認します。"});
    } else {
        ExpectConnectionFailed(run, GetParam().cause);
    }
    EXPECT_EQ(served->RequestsFor(kPage), GetParam().fetched ? 1u : 0u);
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Credentials, ProxyCredentials,
                         ::testing::Values(ProxyCase{"TheProxysOwn", L"*", L"*", true, L""},
                                           ProxyCase{"AnotherPassword", L"*", L"not-the-password", false, kProxyRefusedAs401},
                                           ProxyCase{"AnotherUser", L"somebody", L"*", false, kProxyRefusedAs401},
                                           ProxyCase{"None", L"", L"", false, kProxyWantsCredentials}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

TEST_F(PageServerFaults, AProxyInTheBoxThatNobodyRunsIsNamed) {
    PublishUpToDatePage();
    const HostRun run = Run({SetText(LabeledEdit1, L"localhost"), SetText(LabeledEdit2, L"1"),
                             std::wstring(L"menu\t") + kCheckCommand, L"settle", L"dump", L"close"});
    ExpectConnectionFailed(run, L"設定の「Proxy」のプロキシに接続できませんでした。");
    ExpectNothingWritten();
}

}  // namespace
}  // namespace kelvane::testing_host
