// Endings of a check the user let install: the updater started with the verified installer, from
// folders whose names code page 932 cannot hold too, or missing; a digest that does not match;
// a mirror that fails until the download is given up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/latin1.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class InstallEndings : public CheckTest {};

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

TEST_F(InstallEndings, AMissingUpdaterIsReportedBeforeAnythingIsAskedOrDownloaded) {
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

TEST_F(InstallEndings, ADeadMirrorIsTriedThreeTimesThenTheDownloadIsGivenUp) {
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

}  // namespace
}  // namespace kelvane::testing_host
