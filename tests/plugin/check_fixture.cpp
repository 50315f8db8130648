#include "tests/plugin/check_fixture.h"

#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "common/code_page_text.h"
#include "common/environment_variable.h"
#include "common/file_digest.h"
#include "common/utf8_text.h"
#include "manifest/manifest_page.h"
#include "plugin/window/form1_controls.h"

namespace kelvane::testing_host {
namespace fs = std::filesystem;
namespace {

// The current test's name is appended in SetUp, so each test has a record of its own, deleted
// before the test starts.
constexpr wchar_t kTestStores[] = L"Software\\KelvaneTests\\Checks\\";

// The result names a served folder, a URL path segment and a registry key. Parameterised names
// contain '/', which would make extra folder levels, so it is replaced.
std::string CurrentTestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// "MZ" plus size - 2 bytes makes exactly `size` bytes that begin like an executable; callers pass
// at least 2.
std::string InstallerBytes(size_t size) { return "MZ" + ArbitraryBytes(size - 2); }

ReportLine ControlLine(const HostRun& run, int id) { return run.Control(id); }
// A short line gives "<missing>" instead of throwing, so the comparison fails with a readable
// message.
std::wstring Field(const ReportLine& line, size_t index) { return index < line.size() ? line[index] : L"<missing>"; }

}  // namespace

// A linear congruential generator with a fixed seed, taking the top byte of each state. The same
// size always yields the same bytes, so digests and sizes are repeatable across runs.
std::string ArbitraryBytes(size_t size) {
    std::string bytes;
    bytes.reserve(size);
    uint32_t state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245 + 12345;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// A draw d picks choice floor(d × choices / 2^32); this is the rounded-up inverse. Example: count
// 3 gives 4 choices, and n = 1 yields ceil(2^32 / 4) = 1073741824, whose share is exactly 1.
uint32_t DrawForMirror(int n, int count) {
    // The smallest draw whose share of count + 1 choices is n.
    const uint64_t choices = static_cast<uint64_t>(count) + 1;
    return static_cast<uint32_t>(((static_cast<uint64_t>(n) << 32) + choices - 1) / choices);
}

// The test's folder under the server root is emptied and then recreated, so the server sees only
// what this test puts there.
ServedFolder::ServedFolder(const std::wstring& name) : name_(ToUtf8(name)) {
    folder_ = HostSandbox::BuildPath(ToUtf8(EnvironmentVariable(L"KELVANE_TEST_SERVER_ROOT")).c_str()) / name;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
}

ServedFolder::~ServedFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string ServedFolder::Url(const std::string& file, const std::string& misbehaviour) const {
    return "http://127.0.0.1:" + ToUtf8(EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT")) + "/" + misbehaviour + name_ + "/" +
           file;
}

std::wstring ServedFolder::WideUrl(const std::string& file, const std::string& misbehaviour) const {
    return ToWide(Url(file, misbehaviour), CP_UTF8);
}

// Binary and truncating, so the served bytes are exactly `bytes`; subfolders such as "ver/" are
// created first.
void ServedFolder::Put(const std::string& file, std::string_view bytes) const {
    const fs::path path = folder_ / fs::path(ToWide(file, CP_UTF8));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The log is shared by all tests, so only lines containing "/<name>/" are kept.
std::vector<std::wstring> ServedFolder::Requests() const {
    const std::wstring log = EnvironmentVariable(L"KELVANE_TEST_REQUEST_LOG");
    std::istringstream lines(ReadFileBytes(HostSandbox::BuildPath(ToUtf8(log).c_str())));
    std::vector<std::wstring> mine;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/" + name_ + "/") != std::string::npos) mine.push_back(ToWide(line, CP_UTF8));
    }
    return mine;
}

size_t ServedFolder::RequestsFor(const std::string& file) const {
    size_t count = 0;
    // The trailing tab ends the path field, so "bk270.exe" does not also count
    // "bk270.exe.page.txt"; each matching line adds one.
    const std::wstring suffix = ToWide("/" + name_ + "/" + file + "\t", CP_UTF8);
    for (const std::wstring& request : Requests()) count += request.find(suffix) != std::wstring::npos;
    return count;
}

// Empty fields are left out altogether. Each line ends in CRLF, and sites are numbered site0,
// site1 and so on in vector order.
std::string ManifestPage::Text() const {
    std::string text;
    const auto line = [&](const std::string& key, const std::string& value) {
        if (!value.empty()) text += key + "=" + value + "\r\n";
    };
    line("count", count);
    for (size_t n = 0; n < sites.size(); ++n) line("site" + std::to_string(n), sites[n]);
    line("readme", readme);
    line("md5", md5);
    line("ver", ver);
    line("b2md5", b2md5);
    line("kelvanever", kelvanever);
    return text;
}

std::wstring Flat(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    }
    return text;
}

// Every member of WindowState is optional and only the ones set are checked, so a test names just
// what it cares about. In a control's report line, field 3 is visibility, 4 is enabled and 6 is
// content.
void ExpectWindow(const HostRun& run, const WindowState& expected) {
    using namespace form1;
    const auto shown = [&](int id) { return Field(ControlLine(run, id), 3) == L"1"; };
    const auto enabled = [&](int id) { return Field(ControlLine(run, id), 4) == L"1"; };
    const auto content = [&](int id) { return Field(ControlLine(run, id), 6); };
    if (expected.status) {
        EXPECT_EQ(StatusOf(run), Flat(*expected.status)) << run.Text();
    }
    if (expected.settingsShown) {
        EXPECT_EQ(shown(GroupBox1), *expected.settingsShown) << "settings group\n" << run.Text();
        EXPECT_EQ(shown(Button1), *expected.settingsShown) << "Save\n" << run.Text();
    }
    if (expected.checkEnabled) {
        EXPECT_EQ(enabled(Button2), *expected.checkEnabled) << "Check\n" << run.Text();
    }
    if (expected.stageShown) {
        EXPECT_EQ(shown(JvInstallLabel1), *expected.stageShown) << "stage display\n" << run.Text();
    }
    if (expected.stageLines) {
        EXPECT_EQ(content(JvInstallLabel1), *expected.stageLines) << run.Text();
    }
    if (expected.progress) {
        const std::wstring bar = content(ProgressBar1);
        // The progress content looks like "value/..."; only the part before '/' is compared.
        EXPECT_EQ(bar.substr(0, bar.find(L'/')), std::to_wstring(*expected.progress)) << "progress\n" << run.Text();
    }
    if (expected.windowShown) {
        bool windowShown = false;
        for (const ReportLine& window : run.Find({L"window"})) {
            // Dialog boxes (class #32770) are skipped, and if several windows carry the caption,
            // the last one's visibility counts.
            if (window.size() > 3 && window[1] != L"#32770" && window[3] == kWindowCaption) windowShown = window[2] == L"1";
        }
        EXPECT_EQ(windowShown, *expected.windowShown) << "window\n" << run.Text();
    }
}

std::wstring StatusOf(const HostRun& run) { return Field(ControlLine(run, form1::Memo1), 6); }

std::vector<std::pair<std::wstring, std::wstring>> AnsweredDialogs(const HostRun& run) {
    std::vector<std::pair<std::wstring, std::wstring>> dialogs;
    for (const ReportLine& line : run.Find({L"dialog"})) dialogs.emplace_back(Field(line, 1), Field(line, 2));
    return dialogs;
}

// A script step for the host; `tick` adds a fourth field that ticks the dialog's box before
// answering.
std::wstring Answer(const std::wstring& caption, const std::wstring& button, bool tick) {
    return L"dialog\t" + caption + L"\t" + button + (tick ? L"\ttick" : L"");
}

std::wstring SetText(int controlId, const std::wstring& text) { return L"settext\t" + std::to_wstring(controlId) + L"\t" + text; }

// "*" takes the value the test servers publish in the environment; any other value, including an
// empty one, is typed as given.
std::vector<std::wstring> UseTestProxy(const std::wstring& user, const std::wstring& password) {
    const auto own = [](const std::wstring& value, const wchar_t* variable) {
        return value == L"*" ? EnvironmentVariable(variable) : value;
    };
    // The proxy by a name of its own: Wine's WinHTTP talks to a proxy as to the server itself when
    // both go by the same host name, as 127.0.0.1 would here.
    return {SetText(form1::LabeledEdit1, L"localhost"),
            SetText(form1::LabeledEdit2, EnvironmentVariable(L"KELVANE_TEST_PROXY_PORT")),
            SetText(form1::LabeledEdit3, own(user, L"KELVANE_TEST_PROXY_USER")),
            SetText(form1::LabeledEdit4, own(password, L"KELVANE_TEST_PROXY_PASSWORD"))};
}

std::vector<std::wstring> AcceptInstall() { return {Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kYes)}; }

std::string ReadFileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Runs once for the suite, before any SetUp, so every sandbox of the suite starts the host under
// the same system version.
void CheckTest::SetUpTestSuite() { SetWineVersionFor(kCheckHostName, L"winxp64"); }

void CheckTest::SetUp() {
    // Every served URL needs this port, so the test stops here instead of failing later on a
    // connection.
    ASSERT_FALSE(EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT").empty()) << "run through tools/with-test-servers.sh";
    const std::wstring name = ToWide(CurrentTestName(), CP_UTF8);
    served = std::make_unique<ServedFolder>(name);
    // On the system the tests pretend to run, the data folder is the library's own "Kelvane"
    // folder: every test has its own settings file.
    sandbox = std::make_unique<HostSandbox>("old", kCheckHostName, HostSandbox::TestCopyLibrary(), hostFolder);
    fs::create_directories(AppPath());
    // The recorder program stands in as the updater, so a launch leaves updater-command-line.txt
    // in the data folder for UpdaterCommandLine.
    fs::copy_file(HostSandbox::BuildPath(KELVANE_UPDATER_RECORDER), AppPath() / L"Kelvanew.exe");
    // The key is deleted first, so a record left by an earlier run of the same test cannot change
    // the prompt.
    storeKey_ = kTestStores + name;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, storeKey_.c_str());
    ::SetEnvironmentVariableW(L"KELVANE_TEST_STORE_KEY", storeKey_.c_str());

    ::SetEnvironmentVariableW(L"KELVANE_TEST_MANIFEST_URL", served->WideUrl("ver/kelvane.html").c_str());
    ::SetEnvironmentVariableW(L"KELVANE_TEST_TODAY", kToday);
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", L"0");
    ::SetEnvironmentVariableW(L"KELVANE_TEST_TRUSTED_KEYS", L"");

    // 200 × 1024 + 123 = 204923 bytes.
    installer = InstallerBytes(200 * 1024 + 123);
    served->Put("bk270.exe", installer);
    // The digests are taken from a temporary copy outside the data folder, which is deleted again.
    // digests[0] is MD5 and digests[1] SHA-256, matching the order of `algorithms`.
    const fs::path copy = AppPath().parent_path() / L"installer-for-digest.bin";
    std::ofstream(copy, std::ios::binary).write(installer.data(), static_cast<std::streamsize>(installer.size()));
    const DigestAlgorithm algorithms[] = {DigestAlgorithm::Md5, DigestAlgorithm::Sha256};
    const std::vector<std::wstring> digests = FileDigests(copy.wstring(), algorithms, false);
    installerDigest = ToUtf8(digests[0]);
    installerSha256 = ToUtf8(digests[1]);
    fs::remove(copy);
}

void CheckTest::Publish(const ManifestPage& page) { PublishRaw(page.Text()); }

void CheckTest::PublishRaw(std::string_view manifestText) {
    // The text is scrambled with the build's key before serving, as the plugin expects. PublishRaw
    // lets a test serve text that ManifestPage cannot express.
    served->Put("ver/kelvane.html", publish::WriteManifestPage(manifestText, settings::kScramblerKey));
}

// One site, a label and the served installer URL joined by a comma, plus the installer's MD5; all
// other fields stay empty and are omitted from the page.
ManifestPage CheckTest::NewerHostPage() const {
    ManifestPage page;
    page.sites = {"http://mirror0.example/," + served->Url("bk270.exe")};
    page.md5 = installerDigest;
    return page;
}

// The menu command comes first and the test's answers next. "settle", "dump" and "close" come
// last, so the report shows the state after the check has finished.
HostRun CheckTest::RunMenuCheck(const std::vector<std::wstring>& steps, DWORD timeLimitMs) {
    std::vector<std::wstring> script = {std::wstring(L"menu\t") + kCheckCommand};
    script.insert(script.end(), steps.begin(), steps.end());
    script.insert(script.end(), {L"settle", L"dump", L"close"});
    return Run(script, L"", timeLimitMs);
}

// A bad exit code or a missing "ended" is recorded as a failure, but the run is still returned so
// that the caller's checks print its text.
HostRun CheckTest::Run(const std::vector<std::wstring>& script, const std::wstring& options, DWORD timeLimitMs) {
    HostRun run = sandbox->Run(script, options, Launch::Plain, timeLimitMs);
    EXPECT_EQ(run.exitCode, 0u) << run.Text();
    EXPECT_TRUE(run.Has({L"ended"})) << run.Text();
    return run;
}

fs::path CheckTest::AppPath() const { return sandbox->PluginsFolder() / L"Kelvane"; }

std::wstring CheckTest::Setting(const std::wstring& section, const std::wstring& key) const {
    wchar_t value[2048] = {};
    ::GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<none>", value, 2048, (AppPath() / L"Kelvane.ini").c_str());
    return value;
}

void CheckTest::WriteSetting(const std::wstring& section, const std::wstring& key, const std::wstring& value) const {
    ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), (AppPath() / L"Kelvane.ini").c_str());
}

// Returns (DSA_State, LastResult); either is -1 when the key or the value is absent.
std::pair<int, int> CheckTest::ConfirmationRecord() const {
    const std::wstring record = storeKey_ + L"\\Confirm";
    const auto value = [&](const wchar_t* name) {
        DWORD data = 0, size = sizeof data;
        return ::RegGetValueW(HKEY_CURRENT_USER, record.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) == ERROR_SUCCESS
                   ? static_cast<int>(data)
                   : -1;
    };
    return {value(L"DSA_State"), value(L"LastResult")};
}

void CheckTest::WriteConfirmationRecord(int state, int lastResult) const {
    const std::wstring record = storeKey_ + L"\\Confirm";
    for (const auto& [name, data] : {std::pair{L"DSA_State", state}, std::pair{L"LastResult", lastResult}}) {
        const DWORD value = static_cast<DWORD>(data);
        ::RegSetKeyValueW(HKEY_CURRENT_USER, record.c_str(), name, REG_DWORD, &value, sizeof value);
    }
}

// When waiting, this polls up to 150 × 100 ms = 15 s. A missing file reads as an empty string.
std::wstring CheckTest::UpdaterCommandLine(bool waitForIt) const {
    const fs::path record = AppPath() / L"updater-command-line.txt";
    for (int attempt = 0; waitForIt && attempt < 150 && !fs::exists(record); ++attempt) ::Sleep(100);
    return ToWide(ReadFileBytes(record), CP_UTF8);
}

void CheckTest::RemoveUpdater() const { fs::remove(AppPath() / L"Kelvanew.exe"); }

std::vector<std::wstring> CheckTest::FilesInAppPath() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(AppPath())) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> CheckTest::FilesOutsideAppPath() const {
    std::vector<std::wstring> names;
    // The data folder's subtree is skipped with disable_recursion_pending and folders are not
    // listed, so the result holds only files, relative to the sandbox root.
    for (auto entry = fs::recursive_directory_iterator(sandbox->Root()); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == AppPath()) {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_directory()) names.push_back(fs::relative(entry->path(), sandbox->Root()).wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Publishes a page with the given sites and count, declines the release notes and accepts the
// install, then appends the test's further answers.
HostRun MirrorTest::DownloadFrom(const std::vector<std::string>& sites, const std::string& count,
                                 const std::vector<std::wstring>& thenAnswer, DWORD timeLimitMs) {
    ManifestPage page = NewerHostPage();
    page.sites = sites;
    page.count = count;
    Publish(page);
    std::vector<std::wstring> steps = AcceptInstall();
    steps.insert(steps.end(), thenAnswer.begin(), thenAnswer.end());
    return RunMenuCheck(steps, timeLimitMs);
}

// Mirror n's label, then the served installer behind the given misbehaviour prefix.
std::string MirrorTest::Mirror(const std::string& misbehaviour, int n) const {
    return "http://mirror" + std::to_string(n) + ".example/," + served->Url("bk270.exe", misbehaviour);
}

// A given-up download: Check is disabled and the second stage is current, the server saw exactly
// `requests` installer requests, and no partial file is left. The settings and record written
// before the download stand, the record's LastResult is unset and the updater never ran.
void MirrorTest::ExpectGivenUpAfter(const HostRun& run, size_t requests) {
    ExpectWindow(run, {.checkEnabled = false, .stageLines = L"plain:finished,bold:current,plain:none,plain:none"});
    EXPECT_NE(StatusOf(run).find(L"なんらかの問題でダウンロードできませんでした。"), std::wstring::npos) << run.Text();
    EXPECT_EQ(served->RequestsFor("bk270.exe"), requests);
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
    EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    // What the check wrote before the download, and nothing since.
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), ToWide(kNewHostNumber, CP_UTF8));
    EXPECT_EQ(ConfirmationRecord(), (std::pair{0, -1}));
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

// A refused download keeps a bk270.exe larger than 0 and smaller than the full installer. The
// third stage is current and the updater is not started.
void MirrorTest::ExpectPartOfTheInstallerRefused(const HostRun& run) {
    ExpectWindow(run, {.checkEnabled = true,
                       .stageLines = L"plain:finished,plain:finished,bold:current,plain:none",
                       .status = L"MD5チェック中です。\r\nダウンロードに失敗しました。"});
    const auto size = fs::file_size(AppPath() / L"bk270.exe");
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, installer.size());
    EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

}  // namespace kelvane::testing_host
