// How a check ends short of the install, as the host runs it: a failed fetch, a newer plug-in, an
// up-to-date host, a declined install, the release notes opened on Yes, and one check at a time;
// the window as the user then sees it, the settings file and the confirmation record. The
// install's endings and the checks refused with one line have files of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "common/latin1.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;

using Dialogs = std::vector<std::pair<std::wstring, std::wstring>>;

// The stage display as the report dumps it, "style:mark" for each of the four lines: only the
// first line marked current.
const std::wstring kFirstLineCurrent = L"plain:current,plain:none,plain:none,plain:none";
const std::wstring kPeriodicSentence = L"\r\nKelvaneはBecky!の新しい更新がないか定期的に確認します。";
const std::wstring kReleaseNotesPrompt =
    L"Becky!の最新Ver.2.70が出ているようです。\r\nReadMeを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。)";

// A named alias of the fixture, so that these tests report under their own suite name.
class CheckEndings : public CheckTest {};

// Nothing is published, so the served manifest path does not exist and the fetch ends in the 404
// shown in the status. The settings file is still never created.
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

// One answer to the newer-plugin prompt, with the state of the Check button and the home-page
// opening expected to follow it.
struct NewerPluginCase {
    const wchar_t* answer;
    bool checkEnabled;
    bool homePageOpened;
};

class NewerPlugin : public CheckTest, public ::testing::WithParamInterface<NewerPluginCase> {};

// The page announces a plugin one number above this build's. `ver` is made unreadable, so the
// check would fail if it went on to compare the host.
TEST_P(NewerPlugin, IsAnnouncedWithoutLookingAtTheHost) {
    ManifestPage page = NewerHostPage();
    const int newerPlugin = settings::kPluginVersionNumber + 1;
    page.kelvanever = std::to_string(newerPlugin);
    page.ver = "no version at all";  // would stop the check if the host were compared
    Publish(page);
    const RecordedWebAddresses addresses(sandbox->Root() / L"opened.txt");
    // The recorder is set up before the run so that it catches any address opened during it.
    const HostRun run = RunMenuCheck({Answer(kNewerPluginCaption, GetParam().answer)});

    const std::wstring prompt =
        L"Kelvaneの最新Ver." + std::to_wstring(newerPlugin) +
        L"が出ているようです。\r\nWebサイトを表示しますか？\r\n\r\n(上記のVer表記は実際のVer表記と多少異なります。）";
    // The report gives a dialog's text on one line, so the expected prompt is compared after Flat.
    EXPECT_EQ(AnsweredDialogs(run), (Dialogs{{kNewerPluginCaption, Flat(prompt)}})) << run.Text();
    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = GetParam().checkEnabled,
                       .stageShown = true,
                       .stageLines = kFirstLineCurrent,
                       .progress = 0,
                       .status = L"KelvaneをVerUpしてください。"});
    const std::wstring homePage = std::wstring(settings::kHomePageUrl) + L"\n";
    // Yes keeps the Check button enabled and opens the home page; No disables the button and opens
    // nothing.
    EXPECT_EQ(GetParam().homePageOpened ? addresses.Opened() : addresses.OpenedByNow(),
              GetParam().homePageOpened ? homePage : L"");
    EXPECT_FALSE(fs::exists(AppPath() / L"Kelvane.ini"));
}

INSTANTIATE_TEST_SUITE_P(Answers, NewerPlugin,
                         ::testing::Values(NewerPluginCase{kYes, true, true}, NewerPluginCase{kNo, false, false}));

TEST_F(CheckEndings, AnUpToDateHostIsSaidSoWithThePeriodicSentenceOnlyWhenPeriodicCheckingIsOn) {
    ManifestPage page = NewerHostPage();
    // The page's number equals the sandbox host's own once the blanks and a leading zero are
    // ignored, so the host counts as up to date.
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

    // With periodic checking off, the periodic sentence is dropped. The up-to-date ending still
    // leaves CheckTime unwritten, even though WriteSetting has now created the file.
    WriteSetting(L"Set", L"EveryCheck", L"0");
    run = RunMenuCheck({});
    ExpectWindow(run, {.status = L"最新VerのBecky!(2.65)であろうと思われます。"});
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), L"<none>");
}

// The third argument of Answer ticks the prompt's box. Declining with it stores the new host
// number as Confirm, stamps CheckTime and records state 1 with IDNO.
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
    // One request per run, so the timer did fetch the page; yet it asked nothing and left the
    // window hidden.
    EXPECT_EQ(served->RequestsFor("ver/kelvane.html"), 2u);

    // A check from the menu asks both questions again despite the tick, and afterwards the state
    // is 0 while IDNO is kept.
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
    // The recorder program is copied to its own folder. When started, it writes
    // updater-command-line.txt beside itself, which is checked below.
    fs::create_directories(program.parent_path());
    fs::copy_file(HostSandbox::BuildPath(KELVANE_UPDATER_RECORDER), program);
    std::string readme = GetParam().readme;
    // "PROGRAM" in the row is replaced by the copy's path with forward slashes; 7 is the
    // placeholder's length.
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

// The scheme test ignores case. File URLs, bare paths and shares are refused, and so is an http
// address followed by a quote and a second address.
INSTANTIATE_TEST_SUITE_P(Addresses, ReleaseNotes,
                         ::testing::Values(ReleaseNotesCase{"http://readme.example/notes.html", true},
                                           ReleaseNotesCase{"HTTPS://readme.example/notes.html", true},
                                           ReleaseNotesCase{"file:///PROGRAM", false}, ReleaseNotesCase{"PROGRAM", false},
                                           ReleaseNotesCase{"\\\\server\\share\\notes.html", false},
                                           ReleaseNotesCase{"http://readme.example/\"x\" file:///PROGRAM", false}));

// ---- One check at a time ------------------------------------------------------------------------

TEST_F(CheckEndings, WhileACheckRunsTheMenuAndSetupOnlyShowTheWindowAndTheTimerWaits) {
    ::SetEnvironmentVariableW(L"KELVANE_TEST_MANIFEST_URL", served->WideUrl("ver/kelvane.html", "delay/2000/").c_str());
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    // The manifest is served with a 2000 ms delay, so the second menu command, the three timer
    // minutes and setup all arrive while the first check is still waiting. The single request
    // proves none of them started another check.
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
