// Every way a check can end, as the host runs it: the window as the user then sees it, the
// settings file, the confirmation record, the saved installer and how the updater was started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "build_settings.h"
#include "common/latin1.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using namespace form1;
using ::testing::EndsWith;
using ::testing::HasSubstr;

using Dialogs = std::vector<std::pair<std::wstring, std::wstring>>;

const std::wstring kChecking = L"Verチェック中です。";
const std::wstring kFirstLineCurrent = L"plain:current,plain:none,plain:none,plain:none";
const std::wstring kPeriodicSentence = L"\r\nKelvaneはBecky!の新しい更新がないか定期的に確認します。";
const std::wstring kReleaseNotesPrompt =
    L"Becky!の最新Ver.2.70が出ているようです。\r\nReadMeを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。)";

class CheckEndings : public CheckTest {};

TEST_F(CheckEndings, AFailedFetchShowsTheSettingsAgainAndWritesNothing) {
    const HostRun run = RunMenuCheck({});
    ExpectWindow(run, {.settingsShown = true,
                       .checkEnabled = true,
                       .stageShown = false,
                       .status = kChecking + L"\r\nなんらかの原因で接続できませんでした。\r\n"
                                             L"サーバーがエラーを返しました (HTTP 404)。",
                       .windowShown = true});
    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    EXPECT_FALSE(fs::exists(AppPath() / L"Kelvane.ini"));
}

struct NewerPluginCase {
    const wchar_t* answer;
    bool checkEnabled;
    bool homePageOpened;
};

class NewerPlugin : public CheckTest, public ::testing::WithParamInterface<NewerPluginCase> {};

TEST_P(NewerPlugin, IsAnnouncedWithoutLookingAtTheHost) {
    ManifestPage page = NewerHostPage();
    const int newerPlugin = settings::kPluginVersionNumber + 1;
    page.kelvanever = std::to_string(newerPlugin);
    page.ver = "no version at all";  // would stop the check if the host were compared
    Publish(page);
    const RecordedWebAddresses addresses(sandbox->Root() / L"opened.txt");
    const HostRun run = RunMenuCheck({Answer(kNewerPluginCaption, GetParam().answer)});

    const std::wstring prompt =
        L"Kelvaneの最新Ver." + std::to_wstring(newerPlugin) +
        L"が出ているようです。\r\nWebサイトを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。）";
    EXPECT_EQ(AnsweredDialogs(run), (Dialogs{{kNewerPluginCaption, Flat(prompt)}})) << run.Text();
    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = GetParam().checkEnabled,
                       .stageShown = true,
                       .stageLines = kFirstLineCurrent,
                       .progress = 0,
                       .status = L"KelvaneをVerUpしてください。"});
    const std::wstring homePage = std::wstring(settings::kHomePageUrl) + L"\n";
    EXPECT_EQ(GetParam().homePageOpened ? addresses.Opened() : addresses.OpenedByNow(),
              GetParam().homePageOpened ? homePage : L"");
    EXPECT_FALSE(fs::exists(AppPath() / L"Kelvane.ini"));
}

INSTANTIATE_TEST_SUITE_P(Answers, NewerPlugin,
                         ::testing::Values(NewerPluginCase{kYes, true, true}, NewerPluginCase{kNo, false, false}));

TEST_F(CheckEndings, AnUpToDateHostIsSaidSoWithThePeriodicSentenceOnlyWhenPeriodicCheckingIsOn) {
    ManifestPage page = NewerHostPage();
    page.ver = std::string(" 2.65 : ") + "2650300";  // blanks around the colon, no leading zero: the same number
    Publish(page);
    HostRun run = RunMenuCheck({});
    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = true,
                       .stageShown = true,
                       .stageLines = kFirstLineCurrent,
                       .progress = 0,
                       .status = L"最新VerのBecky!(2.65)であろうと思われます。" + kPeriodicSentence});
    EXPECT_FALSE(fs::exists(AppPath() / L"Kelvane.ini"));

    WriteSetting(L"Set", L"EveryCheck", L"0");
    run = RunMenuCheck({});
    ExpectWindow(run, {.status = L"最新VerのBecky!(2.65)であろうと思われます。"});
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), L"<none>");
}

TEST_F(CheckEndings, ADeclineWithTheTickKeepsTimerChecksQuietButTheUsersOwnCheckAsksAgain) {
    Publish(NewerHostPage());
    HostRun run = RunMenuCheck({Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kNo, true)});
    EXPECT_EQ(AnsweredDialogs(run),
              (Dialogs{{kReleaseNotesCaption, Flat(kReleaseNotesPrompt)}, {kInstallCaption, L"インストールを行いますか？"}}))
        << run.Text();
    ExpectWindow(run,
                 {.settingsShown = true, .checkEnabled = true, .stageShown = false, .status = L"インストールを中止しました。"});
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), WidenLatin1(kNewHostNumber));
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
    EXPECT_EQ(ConfirmationRecord(), (std::pair{1, IDNO}));

    // A week later the timer's check is due again.
    ::SetEnvironmentVariableW(L"KELVANE_TEST_TODAY", L"2026-12-23");
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    run = Run({L"minute", L"minute", L"settle", L"dump", L"close"});
    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.checkEnabled = true,
                       .stageShown = true,
                       .stageLines = L"bold:current,plain:none,plain:none,plain:none",
                       .status = L"最新VerのBecky!は(2.70)であろうと思われます。" + kPeriodicSentence,
                       .windowShown = false});
    EXPECT_EQ(served->RequestsFor("ver/kelvane.html"), 2u);

    run = RunMenuCheck({Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kNo)});
    EXPECT_EQ(AnsweredDialogs(run).size(), 2u) << run.Text();
    EXPECT_EQ(ConfirmationRecord(), (std::pair{0, IDNO}));  // the tick cleared, the answer kept
}

struct ReleaseNotesCase {
    std::string readme;
    bool opened;
};

class ReleaseNotes : public CheckTest, public ::testing::WithParamInterface<ReleaseNotesCase> {};

// A page may name any address; only web pages are opened, never a program or a share.
TEST_P(ReleaseNotes, AreOpenedOnYesOnlyWhenTheyAreAWebPage) {
    // A program that shows whether it was started, in a folder of its own.
    const fs::path program = sandbox->Root() / L"notes" / L"bknotes.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(HostSandbox::BuildPath(KELVANE_UPDATER_RECORDER), program);
    std::string readme = GetParam().readme;
    if (const size_t at = readme.find("PROGRAM"); at != std::string::npos) {
        std::string path = program.string();
        for (char& c : path) c = c == '\\' ? '/' : c;
        readme.replace(at, 7, path);
    }
    ManifestPage page = NewerHostPage();
    page.readme = readme;
    Publish(page);
    const RecordedWebAddresses addresses(sandbox->Root() / L"opened.txt");
    RunMenuCheck({Answer(kReleaseNotesCaption, kYes), Answer(kInstallCaption, kNo)});

    EXPECT_EQ(GetParam().opened ? addresses.Opened() : addresses.OpenedByNow(),
              GetParam().opened ? WidenLatin1(readme) + L"\n" : L"");
    ::Sleep(GetParam().opened ? 0 : 1500);  // a program would have started by now
    EXPECT_FALSE(fs::exists(program.parent_path() / L"updater-command-line.txt")) << readme;
}

INSTANTIATE_TEST_SUITE_P(Addresses, ReleaseNotes,
                         ::testing::Values(ReleaseNotesCase{"http://readme.example/notes.html", true},
                                           ReleaseNotesCase{"HTTPS://readme.example/notes.html", true},
                                           ReleaseNotesCase{"file:///PROGRAM", false}, ReleaseNotesCase{"PROGRAM", false},
                                           ReleaseNotesCase{"\\\\server\\share\\notes.html", false},
                                           ReleaseNotesCase{"http://readme.example/\"x\" file:///PROGRAM", false}));

struct HandOffCase {
    const wchar_t* silentSetting;
    std::wstring silentArgument;
};

class HandOff : public CheckTest, public ::testing::WithParamInterface<HandOffCase> {};

TEST_P(HandOff, StartsTheUpdaterWithTheVerifiedInstallerAndItsDigest) {
    WriteSetting(L"Set", L"Silent", GetParam().silentSetting);
    const ManifestPage page = NewerHostPage();
    Publish(page);
    // Outside the host's folder, which the check must leave as it was.
    const fs::path processRecord =
        fs::temp_directory_path() / (L"kelvane-hand-off-" + std::to_wstring(::GetCurrentProcessId()) + L".txt");
    fs::remove(processRecord);
    ::SetEnvironmentVariableW(L"KELVANE_TEST_PROCESS_RECORD", processRecord.c_str());
    const HostRun run = RunMenuCheck(AcceptInstall());
    ::SetEnvironmentVariableW(L"KELVANE_TEST_PROCESS_RECORD", nullptr);

    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = true,
                       .stageShown = true,
                       .stageLines = L"plain:finished,plain:finished,plain:finished,bold:current",
                       .status = L"インストール中です。",
                       .windowShown = true});
    const fs::path saved = AppPath() / L"bk270.exe";
    EXPECT_EQ(ReadFileBytes(saved), installer);
    EXPECT_THAT(UpdaterCommandLine(), EndsWith(L"\"" + saved.wstring() + L"\" \"00112233445566778899AABBCCDDEEFF\" install " +
                                               GetParam().silentArgument + L" \"" + WidenLatin1(installerDigest) + L"\""));
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe", L"bk270.exe", L"bk270.exe.page.txt",
                                                           L"updater-command-line.txt"}));
    EXPECT_EQ(ReadFileBytes(AppPath() / L"bk270.exe.page.txt"), page.Text()) << "the page as decoded, for the updater";
    EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), WidenLatin1(kNewHostNumber));
    // The foreground goes to exactly the process started, while it is still held, before it runs,
    // so that its elevation prompt can come to the front; what the prompt then looks like, only
    // Windows shows.
    std::vector<std::string> lines;
    std::istringstream record(ReadFileBytes(processRecord));
    for (std::string line; std::getline(record, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << ReadFileBytes(processRecord);
    const std::string startedId = lines[1].substr(8);
    EXPECT_EQ(lines[0], "granted\t" + startedId + "\theld");
    EXPECT_EQ(lines[1].substr(0, 8), "started\t");
    fs::remove(processRecord);
}

INSTANTIATE_TEST_SUITE_P(Silent, HandOff, ::testing::Values(HandOffCase{L"-1", L"S"}, HandOffCase{L"0", L"\"\""}));

// The check ended on the updater it cannot find, before any prompt and any download.
void ExpectUpdaterMissedBeforeAnythingElse(const HostRun& run, const ServedFolder& served) {
    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true,
                       .checkEnabled = true,
                       .status = L"Verチェック中です。\r\n更新プログラム(Kelvanew.exe)を起動できませんでした。"});
    EXPECT_EQ(served.RequestsFor("bk270.exe"), 0u);
}

TEST_F(CheckEndings, AMissingUpdaterIsReportedBeforeAnythingIsAskedOrDownloaded) {
    RemoveUpdater();
    Publish(NewerHostPage());
    const HostRun run = RunMenuCheck({});
    ExpectUpdaterMissedBeforeAnythingElse(run, *served);
}

// A host in a folder whose name code page 932 cannot hold: the library's own path stays wide,
// finds the updater beside it and hands over as anywhere else.
class HostOutsideTheCodePage : public CheckTest {
protected:
    HostOutsideTheCodePage() { hostFolder = L"Zoë Ångström (ß) ✓"; }
};

TEST_F(HostOutsideTheCodePage, TheCheckFindsTheUpdaterAndHandsOver) {
    ASSERT_TRUE(fs::exists(AppPath() / L"Kelvanew.exe"));
    Publish(NewerHostPage());
    const HostRun run = RunMenuCheck(AcceptInstall());
    ExpectWindow(run, {.stageLines = L"plain:finished,plain:finished,plain:finished,bold:current"});
    EXPECT_THAT(UpdaterCommandLine(), HasSubstr((AppPath() / L"bk270.exe").wstring())) << run.Text();
    EXPECT_EQ(ReadFileBytes(AppPath() / L"bk270.exe"), installer);
}

// From Vista on the data folder lies in the user's profile, whose name code page 932 may not
// hold: the settings, the page and the installer go there all the same.
class ProfileOutsideTheCodePage : public CheckTest {
protected:
    static constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static void SetUpTestSuite() { SetWineVersionFor(kCheckHostName, L"win10"); }
    static void TearDownTestSuite() { CheckTest::SetUpTestSuite(); }

    void SetUp() override {
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof value;
        ::RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                       value, &size);
        savedRoaming_ = value;
        fs::remove_all(roaming_);
        fs::create_directories(roaming_);
        SetRoaming(roaming_.wstring());
        CheckTest::SetUp();
    }
    void TearDown() override {
        SetRoaming(savedRoaming_);
        fs::remove_all(roaming_.parent_path().parent_path());
    }

    const fs::path roaming_ = L"C:\\users\\Zoë Ångström (ß) ✓\\AppData\\Roaming";

private:
    static void SetRoaming(const std::wstring& folder) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData", REG_EXPAND_SZ, folder.c_str(),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring savedRoaming_;
};

TEST_F(ProfileOutsideTheCodePage, TheCheckDownloadsIntoItAndHandsOver) {
    Publish(NewerHostPage());
    const HostRun run = RunMenuCheck(AcceptInstall());
    ExpectWindow(run, {.stageLines = L"plain:finished,plain:finished,plain:finished,bold:current"});
    const fs::path dataFolder = roaming_ / L"Kelvane";
    EXPECT_THAT(UpdaterCommandLine(), HasSubstr((dataFolder / L"bk270.exe").wstring())) << run.Text();
    EXPECT_EQ(ReadFileBytes(dataFolder / L"bk270.exe"), installer);
    EXPECT_EQ(ReadFileBytes(dataFolder / L"bk270.exe.page.txt"), NewerHostPage().Text());
    wchar_t checkTime[32] = {};
    ::GetPrivateProfileStringW(L"Set", L"CheckTime", L"", checkTime, 32, (dataFolder / L"Kelvane.ini").c_str());
    EXPECT_EQ(std::wstring(checkTime), kTodayStamp);
}

class DigestMismatch : public CheckTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DigestMismatch, KeepsTheFileAndStartsNothing) {
    ManifestPage page = NewerHostPage();
    // Another file's digest, or this one's in lower case: compared exactly, neither matches.
    page.md5 = GetParam() ? "FFEEDDCCBBAA99887766554433221100" : installerDigest;
    if (!GetParam()) std::transform(page.md5.begin(), page.md5.end(), page.md5.begin(), ::tolower);
    Publish(page);
    std::vector<std::wstring> steps = AcceptInstall();
    steps.push_back(Answer(kPlainCaption, kOk));
    const HostRun run = RunMenuCheck(steps);

    EXPECT_EQ(AnsweredDialogs(run).back(),
              (std::pair<std::wstring, std::wstring>{kPlainCaption, L"ダウンロードに失敗しました。"}));
    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = true,
                       .stageLines = L"plain:finished,plain:finished,bold:current,plain:none",
                       .status = L"MD5チェック中です。\r\nダウンロードに失敗しました。"});
    EXPECT_EQ(ReadFileBytes(AppPath() / L"bk270.exe"), installer);
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

INSTANTIATE_TEST_SUITE_P(Digests, DigestMismatch, ::testing::Bool());

TEST_F(CheckEndings, ADeadMirrorIsTriedThreeTimesThenTheDownloadIsGivenUp) {
    ManifestPage page = NewerHostPage();
    const std::string mirror = served->Url("bk270.exe", "status/404/");
    page.sites = {"http://dead.example/," + mirror};
    Publish(page);
    std::vector<std::wstring> steps = AcceptInstall();
    steps.push_back(Answer(kPlainCaption, kOk));
    const HostRun run = RunMenuCheck(steps);

    EXPECT_EQ(AnsweredDialogs(run).back(),
              (std::pair<std::wstring, std::wstring>{kPlainCaption, L"なんらかの問題でダウンロードできませんでした。"}));
    ExpectWindow(run,
                 {.settingsShown = false,
                  .checkEnabled = false,
                  .stageLines = L"plain:finished,bold:current,plain:none,plain:none",
                  .status = WidenLatin1(mirror) + L"をダウンロード中です。\r\nなんらかの問題でダウンロードできませんでした。\r\n"
                                                  L"サーバーがエラーを返しました (HTTP 404)。"});
    EXPECT_EQ(served->RequestsFor("bk270.exe"), 3u);
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
}

// ---- Pages that are refused before anything is written ----------------------------------------

struct RefusedPageCase {
    const char* name;
    void (*spoil)(ManifestPage& page, const ServedFolder& served);
    std::wstring named;  // what the status line names
};

class RefusedPage : public CheckTest, public ::testing::WithParamInterface<RefusedPageCase> {};

TEST_P(RefusedPage, EndsWithOneLineAndTheWindowIdleHavingWrittenNothing) {
    ManifestPage page = NewerHostPage();
    GetParam().spoil(page, *served);
    Publish(page);
    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true});
    const std::wstring status = run.Control(Memo1).size() > 6 ? run.Control(Memo1)[6] : L"";
    EXPECT_THAT(status, ::testing::StartsWith(kChecking + L"  ")) << run.Text();
    EXPECT_THAT(status, HasSubstr(GetParam().named)) << run.Text();
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvanew.exe"}));
    EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedPage,
    ::testing::Values(
        RefusedPageCase{"QuotedDigest", [](ManifestPage& p, const ServedFolder&) { p.md5 = "X\" \"Y"; }, L"\"md5=\""},
        RefusedPageCase{"ShortDigest", [](ManifestPage& p, const ServedFolder&) { p.md5 = "0123456789ABCDEF"; }, L"\"md5=\""},
        RefusedPageCase{"DigestNotHexadecimal", [](ManifestPage& p, const ServedFolder&) { p.md5 = std::string(32, 'G'); },
                        L"\"md5=\""},
        RefusedPageCase{"DigestOfAnotherLength", [](ManifestPage& p, const ServedFolder&) { p.md5 = std::string(64, 'A'); },
                        L"\"md5=\""},
        RefusedPageCase{"HostDigestWithAPath",
                        [](ManifestPage& p, const ServedFolder&) { p.b2md5 = "..\\..\\00112233445566778899AABBCCDD"; },
                        L"\"b2md5=\""},
        RefusedPageCase{"InstallerNameWithAPath",
                        [](ManifestPage& p, const ServedFolder& s) { p.sites = {"r," + s.Url("..\\..\\bkevil.exe")}; }, L"site"},
        RefusedPageCase{"InstallerNameWithAQuote",
                        [](ManifestPage& p, const ServedFolder& s) { p.sites = {"r," + s.Url("bk\"x\".exe")}; }, L"site"},
        RefusedPageCase{"InstallerNameWithAStream",
                        [](ManifestPage& p, const ServedFolder& s) { p.sites = {"r," + s.Url("bk270.exe:hidden")}; }, L"site"},
        RefusedPageCase{
            "InstallerNameTooLong",
            [](ManifestPage& p, const ServedFolder& s) { p.sites = {"r," + s.Url("bk" + std::string(300, 'x') + ".exe")}; },
            L"site"},
        RefusedPageCase{"InstallerTheUpdaterWouldRefuse",
                        [](ManifestPage& p, const ServedFolder& s) { p.sites = {"r," + s.Url("setup.exe")}; }, L"site"},
        RefusedPageCase{"PluginVersionNoNumber", [](ManifestPage& p, const ServedFolder&) { p.kelvanever = "1.1"; },
                        L"\"kelvanever=\""},
        RefusedPageCase{"CountNoNumber", [](ManifestPage& p, const ServedFolder&) { p.count = "two"; }, L"\"count=\""},
        RefusedPageCase{"HostVersionNoNumber", [](ManifestPage& p, const ServedFolder&) { p.ver = "2.70:2.70"; }, L"\"ver=\""}),
    [](const ::testing::TestParamInfo<RefusedPageCase>& info) { return info.param.name; });

// ---- Surroundings that end the check with one line ----------------------------------------------

struct UnusableSurroundingsCase {
    const char* name;
    void (*arrange)(const fs::path& appPath, const fs::path& hostRoot);
    std::vector<std::wstring> settings;  // steps before the check is asked for
    std::wstring status;                 // what the status line says
    void (*expectAfterwards)(const fs::path& appPath, const ServedFolder& served);
};

class UnusableSurroundings : public CheckTest, public ::testing::WithParamInterface<UnusableSurroundingsCase> {};

TEST_P(UnusableSurroundings, EndsWithOneLineAndTheWindowIdle) {
    const UnusableSurroundingsCase& c = GetParam();
    c.arrange(AppPath(), sandbox->Root());
    Publish(NewerHostPage());
    std::vector<std::wstring> script = c.settings;
    script.insert(script.end(), {std::wstring(L"menu\t") + kCheckCommand, L"settle", L"dump", L"close"});
    const HostRun run = Run(script);

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true});
    EXPECT_THAT(StatusOf(run), HasSubstr(c.status)) << run.Text();
    c.expectAfterwards(AppPath(), *served);
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, UnusableSurroundings,
    ::testing::Values(
        // In this layout the updater lies in the data folder: gone with it, it is missed first.
        UnusableSurroundingsCase{"ADataFolderThatIsGone",
                                 [](const fs::path& appPath, const fs::path&) { fs::remove_all(appPath); },
                                 {},
                                 L"更新プログラム(Kelvanew.exe)を起動できませんでした。",
                                 [](const fs::path& appPath, const ServedFolder&) { EXPECT_FALSE(fs::exists(appPath)); }},
        UnusableSurroundingsCase{
            "AHostWithoutAVersion",
            [](const fs::path&, const fs::path& hostRoot) {
                fs::copy_file(HostSandbox::BuildPath(KELVANE_HOST_BUILD_DIR) / L"unversioned" / L"B2.exe", hostRoot / L"B2xp.exe",
                              fs::copy_options::overwrite_existing);
            },
            {},
            L"FileVersion",
            [](const fs::path& appPath, const ServedFolder&) { EXPECT_FALSE(fs::exists(appPath / L"Kelvane.ini")); }},
        UnusableSurroundingsCase{
            "AProxyPortThatIsNoNumber",
            [](const fs::path&, const fs::path&) {},
            {SetText(LabeledEdit1, L"proxy.example"), SetText(LabeledEdit2, L"80x")},
            L"プロキシのポート番号が正しくありません: '80x'",
            [](const fs::path&, const ServedFolder& served) { EXPECT_EQ(served.RequestsFor("ver/kelvane.html"), 0u); }}),
    [](const ::testing::TestParamInfo<UnusableSurroundingsCase>& info) { return info.param.name; });

// ---- One check at a time ------------------------------------------------------------------------

TEST_F(CheckEndings, WhileACheckRunsTheMenuAndSetupOnlyShowTheWindowAndTheTimerWaits) {
    ::SetEnvironmentVariableW(L"KELVANE_TEST_MANIFEST_URL", served->WideUrl("ver/kelvane.html", "delay/2000/").c_str());
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    ManifestPage page = NewerHostPage();
    page.ver = std::string("2.65:") + kOldHostNumber;
    Publish(page);
    const HostRun run = Run({std::wstring(L"menu\t") + kCheckCommand, L"wait\t300", std::wstring(L"menu\t") + kCheckCommand,
                             L"minute", L"minute", L"minute", L"setup", L"settle", L"dump", L"close"});
    EXPECT_EQ(served->RequestsFor("ver/kelvane.html"), 1u);
    ExpectWindow(run, {.checkEnabled = true,
                       .stageShown = true,
                       .status = L"最新VerのBecky!(2.65)であろうと思われます。" + kPeriodicSentence,
                       .windowShown = true});
}

}  // namespace
}  // namespace kelvane::testing_host
