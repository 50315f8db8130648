// A whole check that ends up to date, in this process with the plug-in's real window and check:
// from a click on the window's Check button (the window shown first, as the menu command shows
// it) to the up-to-date text, against a bare fetch of the same 4 KiB page. The page's address is
// the check's own (the test environment's KELVANE_TEST_MANIFEST_URL, as in the library's test
// copy); this program writes the page, and stands in for a host as old as the page's newest.
// Then the longest time the window takes to answer another program during a check whose proxy
// script's server accepts the connection and never answers.
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/code_page_text.h"
#include "common/message_pump.h"
#include "manifest/manifest_page.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/check_flow.h"
#include "plugin/check/update_check.h"
#include "plugin/gui/plugin_module.h"
#include "plugin/window/form1.h"
#include "plugin/window/form1_controls.h"
#include "tests/bench/bare_winhttp.h"
#include "tests/bench/bench_program.h"
#include "tests/bench/figures.h"
#include "tests/bench/file_sink.h"
#include "tests/bench/stopwatch.h"
#include "tests/plugin/window/form1_test_access.h"
#include "tests/support/answer_watch.h"
#include "tests/support/internet_settings.h"

namespace kelvane::bench {
namespace {

constexpr double kTargetOwnCostMs = 100;
constexpr size_t kPageSize = 4096;
constexpr DWORD kBareReadSize = 64 * 1024;
constexpr wchar_t kNewestHostDisplay[] = L"2.65";
constexpr double kTargetLongestAnswerMs = 250;
// Each such check waits out the plug-in's whole time for finding a proxy.
constexpr int kMostSilentScriptRuns = 5;

// The release of this program's own version resource (check_run_test.rc): nothing newer.
publish::Release InstalledRelease() {
    return {.mirrors = {{"http://mirror.example/", "http://mirror.example/bk265.exe"}},
            .readmeUrl = "http://mirror.example/notes.html",
            .installerDigest = "00112233445566778899AABBCCDDEEFF",
            .versionDisplay = ToCodePage(kNewestHostDisplay, CP_UTF8),
            .versionNumber = "02650300",
            .hostDigest = "FFEEDDCCBBAA99887766554433221100",
            .pluginVersion = std::to_string(settings::kPluginVersionNumber)};
}

// The hidden block among visible text, as a publisher's page has it, filled up to its size.
std::string PageOfSize(size_t size) {
    std::string page = publish::WriteManifestPage(publish::ComposeManifestText(InstalledRelease()), settings::kScramblerKey);
    const std::string line = "<P>2.65.03: what changed in this release of the mail client.</P>\r\n";
    std::string filler;
    while (page.size() + filler.size() + line.size() <= size) filler += line;
    if (page.size() + filler.size() > size) throw std::logic_error("the manifest alone is larger than the page");
    filler.append(size - page.size() - filler.size(), ' ');
    page.insert(page.find("</BODY>"), filler);
    return page;
}

void WritePage(const std::wstring& path) {
    const std::string page = PageOfSize(kPageSize);
    FileSink(path).Append(page.data(), page.size());
}

std::filesystem::path DataFolder() {
    const auto folder = std::filesystem::temp_directory_path() / L"kelvane-check-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// The window as the menu command leaves it just before its click: the stage display and the
// window shown, every message handled. Its Check button runs the check given, as in the plug-in.
std::unique_ptr<TForm1> ShownWindow(UpdateCheck& check) {
    SetPluginModule(::GetModuleHandleW(nullptr));
    auto form = std::make_unique<TForm1>(::GetModuleHandleW(nullptr));
    const std::wstring folder = DataFolder().wstring() + L"\\";
    form->SetWorkingFolders(folder, folder);
    form->OnCheckClicked([&check, &window = *form, folder](const CheckSettings& settings, bool timerCheck) {
        check.Run(window, {folder, folder}, settings, timerCheck);
    });
    form->OpenForUser(true, false);
    HandlePendingMessages();
    return form;
}

double CheckMs(TForm1& form) {
    HandlePendingMessages();
    const Form1TestAccess look(form);
    const double elapsed = MillisecondsOf([&] { ::SendMessageW(look.Control(form1::Button2), BM_CLICK, 0, 0); });
    if (look.StatusText() != check_text::UpToDate(kNewestHostDisplay, form.PeriodicCheckOn()))
        throw std::runtime_error("the check did not end up to date: " + ToCodePage(look.StatusText(), CP_UTF8));
    return elapsed;
}

double BareFetchMs(const std::wstring& url) {
    int64_t length = 0;
    const double elapsed = MillisecondsOf([&] { length = BareGet(url, kBareReadSize, [](const char*, size_t) {}); });
    if (length != static_cast<int64_t>(kPageSize)) throw std::runtime_error("the page is not 4 KiB");
    return elapsed;
}

// A server on loopback that takes connections into its backlog and never reads or answers them.
class SilentServer {
public:
    SilentServer() {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("no Winsock");
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(socket_, SOMAXCONN) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            this->~SilentServer();
            throw std::runtime_error("cannot listen on loopback");
        }
        port_ = ::ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
        ::WSACleanup();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::wstring Url(const std::wstring& path) const { return L"http://127.0.0.1:" + std::to_wstring(port_) + path; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

// The longest the window took to answer during one check that waits on the silent script.
double LongestAnswerMs(TForm1& form) {
    HandlePendingMessages();
    testing::AnswerWatch watch(form.ApplicationWindow());
    CheckMs(form);
    return static_cast<double>(watch.Stop());
}

void MeasureSilentScript(TForm1& form, int runs) {
    const SilentServer server;
    testing::WriteInternetSettings(testing::kDirect | testing::kProxyScript, L"", L"", server.Url(L"/proxy.pac"));
    std::vector<double> longest;
    for (int run = 0; run < runs; ++run) longest.push_back(LongestAnswerMs(form));
    PrintValue("the window's longest answer to another program during a check whose script server never answers", longest, "ms");
    const double worst = *std::max_element(longest.begin(), longest.end());
    PrintNote("the longest of all runs " + std::to_string(static_cast<int>(worst)) + " ms; target at most " +
              std::to_string(static_cast<int>(kTargetLongestAnswerMs)) + " ms (" +
              (worst <= kTargetLongestAnswerMs ? "met" : "MISSED") + ")");
}

void Run(const Arguments& arguments) {
    WritePage(arguments[0]);
    const std::wstring url = ManifestPageAddress();
    // As a fresh Windows has it: no proxy, automatic detection on. Nothing here answers it.
    testing::WriteInternetSettings(testing::kDirect | testing::kDetectProxy);
    UpdateCheck check;
    const auto form = ShownWindow(check);
    // The first of each sets up what lasts: the session and the libraries WinHTTP loads.
    const double firstCheck = CheckMs(*form);
    const double firstFetch = BareFetchMs(url);
    PrintValue("the first check of a process, detection of a proxy script on and no WPAD, less a first bare fetch",
               {firstCheck - firstFetch}, "ms");

    PairedRuns runs({"the whole check", "ms"}, {"a bare fetch", "ms"});
    runs.Measure(
        PositiveCount(arguments[1]), [&] { return CheckMs(*form); }, [&] { return BareFetchMs(url); });
    runs.PrintDifference("a check of a 4 KiB page up to date, its own cost beyond a bare fetch", kTargetOwnCostMs);

    MeasureSilentScript(*form, std::min(PositiveCount(arguments[1]), kMostSilentScriptRuns));
}

}  // namespace
}  // namespace kelvane::bench

int wmain(int argc, wchar_t** argv) {
    using namespace kelvane::bench;
    return RunBenchmark({"check_bench PAGE_FILE PAIRS (the page's address in KELVANE_TEST_MANIFEST_URL)", 2, Run}, argc, argv);
}
