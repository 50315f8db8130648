// A data folder that refuses writes or runs out of space, and a settings file of garbage: the
// check ends with one line and the window idle, or runs as ever, having written nothing beyond
// what it wrote before the fault; the host lives on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/latin1.h"
#include "tests/plugin/check_fixture.h"
#include "tests/plugin/linux_mounts.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::wstring kNotSaved = L"インストーラーを保存できませんでした";
const std::wstring kIniNotWritten = L"Kelvane.ini に書き込めません";
const std::wstring kDownloadFailed = L"なんらかの問題でダウンロードできませんでした。";

class DataFolderFaults : public CheckTest {
protected:
    fs::path SettingsFilePath() const { return AppPath() / L"Kelvane.ini"; }

    // The settings file as the user last saved it.
    void SaveSomeSettings() const { WriteSetting(L"Set", L"Silent", L"0"); }

    // The status ends with one line naming the fault, after what the check was doing; the
    // settings are back and Check is enabled.
    void ExpectIdleWithOneLine(const HostRun& run, const std::wstring& naming) {
        EXPECT_FALSE(run.Has({L"crash"})) << run.Text();
        ExpectWindow(run, {.settingsShown = true, .checkEnabled = true, .stageShown = false});
        const std::wstring status = StatusOf(run);
        const size_t lastLine = status.rfind(L"  ");
        ASSERT_NE(lastLine, std::wstring::npos) << run.Text();
        EXPECT_THAT(status.substr(lastLine + 2), HasSubstr(naming)) << run.Text();
        EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
        EXPECT_EQ(UpdaterCommandLine(false), L"");
    }

    // A page whose installer is larger than a small disk.
    void PublishLargeInstaller(size_t bytes) {
        served->Put("bk270.exe", ArbitraryBytes(bytes));
        Publish(NewerHostPage());
    }
};

TEST_F(DataFolderFaults, AReadOnlyFolderEndsTheCheckWhereItFirstWrites) {
    Publish(NewerHostPage());
    SaveSomeSettings();
    const std::string saved = ReadFileBytes(SettingsFilePath());
    const ScopedMount readOnly = ScopedMount::ReadOnly(AppPath());
    if (!readOnly.Made()) GTEST_SKIP() << "the system refused the mount";

    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectIdleWithOneLine(run, kIniNotWritten);
    EXPECT_EQ(ReadFileBytes(SettingsFilePath()), saved);
    EXPECT_EQ(ConfirmationRecord(), (std::pair{-1, -1}));
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
}

// Where the installer cannot even be begun, the download has failed like any other: its stage
// and status are shown first, then the reason and the download's own ending.
TEST_F(DataFolderFaults, AFolderThatTakesNoNewFileEndsTheDownloadAsFailed) {
    Publish(NewerHostPage());
    SaveSomeSettings();
    // The settings file stays writable; the folder takes no new file.
    const fs::path standIn = sandbox->Root().parent_path() / (sandbox->Root().filename().wstring() + L"-settings.ini");
    fs::copy_file(SettingsFilePath(), standIn, fs::copy_options::overwrite_existing);
    const ScopedMount readOnly = ScopedMount::ReadOnly(AppPath());
    if (!readOnly.Made()) GTEST_SKIP() << "the system refused the mount";
    const ScopedMount settings = ScopedMount::WritableStandIn(SettingsFilePath(), standIn);
    ASSERT_TRUE(settings.Made());

    std::vector<std::wstring> steps = AcceptInstall();
    steps.push_back(Answer(kPlainCaption, kOk));
    const HostRun run = RunMenuCheck(steps);

    EXPECT_FALSE(run.Has({L"crash"})) << run.Text();
    ExpectWindow(run, {.checkEnabled = false, .stageLines = L"plain:finished,bold:current,plain:none,plain:none"});
    const std::wstring status = StatusOf(run);
    const size_t downloading = status.find(L"をダウンロード中です。"), reason = status.find(kNotSaved);
    EXPECT_TRUE(downloading < reason && reason < status.rfind(L"  " + kDownloadFailed)) << run.Text();
    EXPECT_TRUE(status.ends_with(kDownloadFailed)) << run.Text();
    EXPECT_EQ(AnsweredDialogs(run).back(), (std::pair<std::wstring, std::wstring>{kPlainCaption, kDownloadFailed}));
    EXPECT_EQ(UpdaterCommandLine(false), L"");
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), WidenLatin1(kNewHostNumber));
    EXPECT_EQ(Setting(L"Set", L"Silent"), L"0");
    EXPECT_EQ(ConfirmationRecord(), (std::pair{0, -1}));  // cleared before the prompt, as every check does
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
}

TEST_F(DataFolderFaults, AFullDiskWhileTheInstallerIsWrittenEndsTheCheckAndFreesTheSpace) {
    constexpr int kDiskKiB = 4096;
    PublishLargeInstaller(12u << 20);
    const ScopedMount smallDisk = ScopedMount::SmallDisk(AppPath(), kDiskKiB);
    if (!smallDisk.Made()) GTEST_SKIP() << "the system refused the mount";
    // The mount hides the folder's updater, which the check looks for before it asks; it is never
    // started here, so a few bytes in its place leave the disk's room to the download.
    { std::ofstream(AppPath() / L"Kelvanew.exe", std::ios::binary) << "MZ"; }

    const HostRun run = RunMenuCheck(AcceptInstall());

    ExpectIdleWithOneLine(run, kNotSaved);
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), WidenLatin1(kNewHostNumber));
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
    ULARGE_INTEGER available{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(AppPath().c_str(), &available, nullptr, nullptr));
    EXPECT_GT(available.QuadPart, (kDiskKiB - 64) * 1024ull) << "the part written was kept";
}

// ---- A settings file of garbage -----------------------------------------------------------------

// Every key the plug-in reads, each with the value the case makes of its name.
std::string SettingsFileOf(std::string (*value)(const std::string& key)) {
    std::string file = "[Set]\r\n";
    for (const char* key : {"Proxy", "Port", "User", "Pass", "EveryCheck", "DayCheck", "OldExeErase", "Silent", "CheckTime"})
        file += std::string(key) + "=" + value(key) + "\r\n";
    return file + "[BeckyVer]\r\nConfirm=" + value("Confirm") + "\r\n";
}

// Every byte but the line ends, NUL last.
std::string BinaryBytes() {
    std::string bytes;
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n') bytes += static_cast<char>(c);
    return bytes + '\0';
}

struct GarbageCase {
    const char* name;
    std::string (*settingsFile)();
    bool checkRuns;       // the check goes on to the prompts, which the test declines
    std::wstring naming;  // else what its one line names
};

class GarbageSettings : public DataFolderFaults, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(GarbageSettings, TheCheckRunsOrEndsWithOneLine) {
    Publish(NewerHostPage());
    std::ofstream(SettingsFilePath(), std::ios::binary) << GetParam().settingsFile();
    // Minutes first, whose trigger reads the file every time (a draw that starts no check), then
    // the user's own check.
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw - 1).c_str());
    std::vector<std::wstring> script = {L"minute", L"minute", L"minute", std::wstring(L"menu\t") + kCheckCommand};
    if (GetParam().checkRuns) script.insert(script.end(), {Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kNo)});
    script.insert(script.end(), {L"settle", L"dump", L"close"});
    const HostRun run = Run(script);

    EXPECT_EQ(served->RequestsFor("ver/kelvane.html"), GetParam().checkRuns ? 1u : 0u);
    if (GetParam().checkRuns) {
        ExpectWindow(run, {.settingsShown = true, .checkEnabled = true, .status = L"インストールを中止しました。"});
        EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), WidenLatin1(kNewHostNumber));
        EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
        EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    } else {
        EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
        ExpectIdleWithOneLine(run, GetParam().naming);
        EXPECT_THAT(StatusOf(run), StartsWith(kChecking + L"  ")) << run.Text();
        EXPECT_EQ(ReadFileBytes(SettingsFilePath()), GetParam().settingsFile()) << "the settings file was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, GarbageSettings,
    ::testing::Values(
        GarbageCase{"JunkInEveryValue",
                    [] { return SettingsFileOf([](const std::string& key) { return "junk:" + key + "?%s%d{}"; }); }, false,
                    L"プロキシのポート番号が正しくありません: 'junk:Port?%s%d{}'"},
        GarbageCase{"BinaryBytesInEveryValue", [] { return SettingsFileOf([](const std::string&) { return BinaryBytes(); }); },
                    false, L"プロキシのポート番号が正しくありません"},
        GarbageCase{"JunkInEveryValueButNoProxy",
                    [] {
                        return SettingsFileOf(
                            [](const std::string& key) { return key == "Proxy" ? std::string() : "junk:" + key + "\x81\xFF"; });
                    },
                    true, L""},
        GarbageCase{
            "ValuesOfAHundredThousandCharacters",
            [] { return SettingsFileOf([](const std::string& key) { return std::string(100000, key == "Proxy" ? ' ' : '9'); }); },
            true, L""},
        GarbageCase{"AProxyNameOfTwoThousandCharacters",
                    [] {
                        return SettingsFileOf([](const std::string& key) {
                            return key == "Proxy" ? std::string(5000, 'p') : key == "Port" ? std::string("8080") : std::string();
                        });
                    },
                    // The failure's line, or after it the cause's, which names the proxy box.
                    false, L"接続できませんでした。"},
        GarbageCase{"NothingButRandomBytes", [] { return ArbitraryBytes(64 * 1024); }, true, L""}),
    [](const ::testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

TEST_F(DataFolderFaults, AStoredConfirmThatIsNoNumberEndsATimerCheckWithOneLine) {
    Publish(NewerHostPage());
    WriteSetting(L"Set", L"CheckTime", L"1568931840");  // 2026-12-04: a week ago, due again
    WriteSetting(L"BeckyVer", L"Confirm", L"2.70");
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    const HostRun run = Run({L"minute", L"minute", L"settle", L"dump", L"close"});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectIdleWithOneLine(run, L"Confirm");
    EXPECT_THAT(StatusOf(run), HasSubstr(L"2.70")) << run.Text();
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), L"2.70");
}

}  // namespace
}  // namespace kelvane::testing_host
