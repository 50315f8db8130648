// The plug-in as the host sees it: real loads of Kelvane.dll by the stand-in host under Wine.
#include <windows.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <filesystem>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/code_page_text.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/host_sandbox.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;

// Captions the tests match against menu items, report lines and dialogs; kFetchFailed is the line
// a check ends with when nothing answers at the built-in address.
constexpr wchar_t kCheckCaption[] = L"最新Verをチェックする...";
constexpr wchar_t kWebCaption[] = L"RimArtsのWebを開く...";
constexpr wchar_t kWindowCaption[] = L"Kelvane";
constexpr wchar_t kFetchFailed[] = L"なんらかの原因で接続できませんでした。";

// The host numbers registrations from 40001 on.
constexpr int kFirstCheckId = 40001, kFirstWebId = 40002, kSecondCheckId = 40003, kSecondWebId = 40004;

// Command ids appear as decimal text both in report lines and in script steps such as
// "callback\t40001".
std::wstring Id(int id) { return std::to_wstring(id); }

// A control's report line keeps its shown flag in field 3 ("1" when shown) and its text in field
// 6. A line too short for the field counts as hidden or as empty text rather than indexing past
// its end.
bool Shown(const ReportLine& control) { return control.size() > 3 && control[3] == L"1"; }
std::wstring TextOf(const ReportLine& control) { return control.size() > 6 ? control[6] : L""; }

// The "window" lines of the plug-in's own window (not the dialogs with the same caption), one per dump.
std::vector<ReportLine> PluginWindowLines(const HostRun& run) {
    // Message boxes share the caption "Kelvane", so lines of class #32770 are skipped. Field 3
    // holds the caption, which leaves one line per dump for the plug-in's own window.
    std::vector<ReportLine> found;
    for (const ReportLine& window : run.Find({L"window"})) {
        if (window.size() > 3 && window[1] != L"#32770" && window[3] == kWindowCaption) found.push_back(window);
    }
    return found;
}

// Only the last dump counts, and field 2 is its visibility flag. With no window line at all, the
// window counts as not shown.
bool PluginWindowShown(const HostRun& run) {
    const std::vector<ReportLine> windows = PluginWindowLines(run);
    return !windows.empty() && windows.back()[2] == L"1";
}

// Each byte becomes two uppercase digits, high nibble first, so the bytes 0x82 0xA0 give L"82A0".
// The cast to unsigned char keeps bytes of 0x80 and above from shifting as negative values.
std::wstring Hex(std::string_view bytes) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (const char b : bytes) {
        text += kDigits[static_cast<unsigned char>(b) >> 4];
        text += kDigits[static_cast<unsigned char>(b) & 0xF];
    }
    return text;
}

// A clean end needs both a zero exit code and the host's own "ended" line. Either one alone could
// hide a crash after the last step, or a run that stopped early.
void ExpectEndedCleanly(const HostRun& run) {
    EXPECT_EQ(run.exitCode, 0u) << run.Text();
    EXPECT_TRUE(run.Has({L"ended"})) << run.Text();
}

// ---- Loading and the version gate ----------------------------------------------------------

struct GateCase {
    // variant chooses which host build the sandbox runs, versionText is the version the host
    // reports, and loads is whether the library is expected to be accepted.
    const char* variant;
    std::wstring versionText;
    bool loads;
};

class VersionGate : public testing::TestWithParam<GateCase> {};

TEST_P(VersionGate, DecidesWhetherTheLibraryLoads) {
    const GateCase& row = GetParam();
    const HostSandbox sandbox(row.variant);
    // The version text goes in quotes on the host's command line, so a value with a suffix such as
    // "2.00.05a" reaches it whole.
    const HostRun run = sandbox.Run({L"close"}, L"--version-text \"" + row.versionText + L"\"");

    ExpectEndedCleanly(run);
    EXPECT_EQ(run.Has({L"load", L"Kelvane.dll", L"loaded"}), row.loads) << run.Text();
    // A refused library runs no entry point and registers nothing.
    EXPECT_EQ(run.Has({L"call", L"BKC_OnStart", L"0"}), row.loads) << run.Text();
    // An accepted load registers exactly two commands at start, the check and the web page; a
    // refused one registers none.
    EXPECT_EQ(run.Find({L"register"}).size(), row.loads ? 2u : 0u) << run.Text();
}

// The same version text loads under one variant and not another: "2.00.06" loads only with "old",
// and "no_connect" refuses even "2.00.05". The verdict depends on the variant as well as the text.
INSTANTIATE_TEST_SUITE_P(Table, VersionGate,
                         testing::Values(GateCase{"no_setstatus", L"2.00.05", true}, GateCase{"no_setstatus", L"2.00.06", false},
                                         GateCase{"old", L"2.00.06", true}, GateCase{"no_setstatus", L"2.10.01", false},
                                         GateCase{"no_setstatus", L"2.00.05a", false}, GateCase{"old", L"2.00.05a", true},
                                         GateCase{"no_connect", L"2.00.05", false}));

// Under a debugger the load is refused, and there is no "call" line of any kind, not even for the
// information record.
TEST(LibraryLoad, RefusedInAProcessThatIsBeingDebugged) {
    const HostSandbox sandbox("old");
    const HostRun run = sandbox.Run({L"close"}, L"", Launch::UnderDebugger);
    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has({L"load", L"Kelvane.dll", L"refused"})) << run.Text();
    EXPECT_FALSE(run.Has({L"call"})) << run.Text();
}

// ---- The information record ------------------------------------------------------------------

TEST(TextsForTheHost, AreShiftJisAndTheInformationRecordIsFilledBeforeStart) {
    // Each field of the information record is compared as the hex of its Shift-JIS bytes.
    const HostSandbox sandbox("old");
    const HostRun run = sandbox.Run({L"close"});
    ExpectEndedCleanly(run);

    const std::string description = ToCodePage(L"Becky!にアップデートチェック機能を付加します。", kShiftJisCodePage);
    // The byte count is checked first, so a conversion that went wrong stops the test here instead
    // of failing against every field below.
    ASSERT_EQ(description.size(), 46u);
    // The four fields lie at 80-byte offsets: 0, 80, 160 and 240.
    const std::vector<std::pair<std::wstring, std::string>> fields = {
        {L"0", "Kelvane Check Plugin"},
        {L"80", ToCodePage(settings::kPluginAuthor, kShiftJisCodePage)},
        {L"160", ToCodePage(settings::kPluginVersionText, kShiftJisCodePage)},
        {L"240", description},
    };
    for (const auto& [offset, text] : fields) {
        // The expected bytes include the terminating NUL, so a field that is cut short or left
        // unterminated does not match.
        EXPECT_TRUE(run.Has({L"info", offset, Hex(std::string(text) + '\0')})) << "offset " << offset << "\n" << run.Text();
    }
    // The host decodes the status texts as Shift-JIS.
    EXPECT_TRUE(run.Has({L"register", Id(kFirstCheckId), L"0", L"Becky!の最新版をチェックします。"})) << run.Text();

    // The host asks for the record before it starts the plug-in.
    const auto position = [&](const std::vector<std::wstring>& prefix) {
        // Returns an iterator to the first line that begins with the prefix, or end() when none
        // does. Iterators into the same vector compare by position.
        return std::find_if(run.lines.begin(), run.lines.end(), [&](const ReportLine& line) {
            return line.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), line.begin());
        });
    };
    // If the information call is missing, its position is end(), which is never less than any
    // other position, so the expectation fails.
    EXPECT_LT(position({L"call", L"BKC_OnPlugInInfo", L"0"}), position({L"call", L"BKC_OnStart"}));
}

// ---- The menu commands -----------------------------------------------------------------------

std::vector<ReportLine> ToolsMenuItems(const HostRun& run) { return run.Find({L"menuitem"}); }

TEST(MenuCommands, AppendedToTheToolsMenuAgainOnEveryInitAndOnlyForTheMainMenu) {
    const HostSandbox sandbox("old");
    // With the init at start and these two steps, BKC_OnMenuInit is called three times (checked
    // below), yet only two pairs of items are appended. One of the inits therefore appends
    // nothing.
    const HostRun run = sandbox.Run({L"menuinit\t1", L"menuinit", L"dump", L"close"});
    ExpectEndedCleanly(run);

    const std::vector<ReportLine> expectedMenu = {
        {L"menuitem", L"0", L"0", L"(stand-in)"},
        {L"menuitem", L"1", L"separator", L""},
        {L"menuitem", L"2", Id(kFirstCheckId), kCheckCaption},
        {L"menuitem", L"3", Id(kFirstWebId), kWebCaption},
        {L"menuitem", L"4", L"separator", L""},
        {L"menuitem", L"5", Id(kSecondCheckId), kCheckCaption},
        {L"menuitem", L"6", Id(kSecondWebId), kWebCaption},
    };
    // Each append adds a separator and two items with fresh ids, so the second pair gets 40003 and
    // 40004 rather than reusing 40001 and 40002.
    EXPECT_EQ(ToolsMenuItems(run), expectedMenu) << run.Text();

    const std::vector<ReportLine> expectedRegistrations = {
        {L"registered", Id(kFirstCheckId), L"0", L"Becky!の最新版をチェックします。"},
        {L"registered", Id(kFirstWebId), L"0", L"RimArtsのWebを開きます。"},
        {L"registered", Id(kSecondCheckId), L"0", L"Becky!の最新版をチェックします。"},
        {L"registered", Id(kSecondWebId), L"0", L"RimArtsのWebを開きます。"},
    };
    EXPECT_EQ(run.Find({L"registered"}), expectedRegistrations) << run.Text();
    EXPECT_EQ(run.Find({L"call", L"BKC_OnMenuInit", L"0"}).size(), 3u) << run.Text();
}

TEST(MenuCommands, RegisteredEvenWithoutTheToolsDropDown) {
    const HostSandbox sandbox("old");
    // With no Tools drop-down, no item is added, but both commands are still registered.
    const HostRun run = sandbox.Run({L"dump", L"close"}, L"--no-tools-menu");
    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has({L"menuitem", L"none"})) << run.Text();
    EXPECT_EQ(run.Find({L"registered"}).size(), 2u) << run.Text();
}

TEST(MenuCommands, OnlyTheCurrentCheckIdShowsTheWindowAndStartsACheck) {
    const HostSandbox sandbox("old");
    // After the second init the first ids are stale; foreign and negative ids match nothing.
    const HostRun run = sandbox.Run({L"menuinit", L"callback\t" + Id(kFirstCheckId), L"callback\t12345", L"callback\t-1", L"dump",
                                     L"callback\t" + Id(kSecondCheckId), std::wstring(L"await\t") + kWindowCaption,
                                     L"awaittext\t" + Id(form1::Memo1) + L"\t" + kFetchFailed, L"dump", L"close"});
    ExpectEndedCleanly(run);

    const std::vector<ReportLine> formLines = PluginWindowLines(run);
    // There is one plug-in window line per dump. The first must show the window hidden and the
    // second must show it shown.
    ASSERT_EQ(formLines.size(), 2u) << run.Text();
    EXPECT_EQ(formLines[0][2], L"0") << "a stale or foreign id showed the window\n" << run.Text();
    EXPECT_EQ(formLines[1][2], L"1") << run.Text();
    // The check ran: nobody serves the built-in address here, so it ended as a failed fetch.
    EXPECT_EQ(TextOf(run.Control(form1::Memo1)), std::wstring(L"Verチェック中です。  ") + kFetchFailed) << run.Text();
}

TEST(MenuCommands, WebCommandOpensTheMakersPage) {
    const HostSandbox sandbox("old");
    // Records each address the plug-in opens in opened.txt under the sandbox root. The expected
    // text, one address and one newline, means exactly one page was opened.
    const RecordedWebAddresses addresses(sandbox.Root() / L"opened.txt");
    const HostRun run = sandbox.Run({std::wstring(L"menu\t") + kWebCaption, L"close"});
    ExpectEndedCleanly(run);
    // A menu step picks its item by caption. After the single init at start, that is the first web
    // id.
    EXPECT_TRUE(run.Has({L"dispatch", Id(kFirstWebId)})) << run.Text();
    EXPECT_EQ(addresses.Opened(), std::wstring(settings::kMakerPageUrl) + L"\n");
    EXPECT_FALSE(PluginWindowShown(run)) << run.Text();
}

// ---- The setup command and the window ----------------------------------------------------------

TEST(SetupCommand, ShowsTheSettingsWithoutTheStageDisplay) {
    const HostSandbox sandbox("old");
    const fs::path picture = HostSandbox::BuildPath(KELVANE_SCREENSHOT_DIR) / L"plugin_setup_command.png";
    // The folder is created before the run, so the screenshot step has somewhere to save the
    // picture.
    fs::create_directories(picture.parent_path());
    const HostRun run = sandbox.Run({L"setup", std::wstring(L"await\t") + kWindowCaption, L"dump",
                                     std::wstring(L"screenshot\t") + kWindowCaption + L"\t" + picture.wstring(), L"close"});
    ExpectEndedCleanly(run);

    EXPECT_TRUE(run.Has({L"call", L"BKC_OnPlugInSetup", L"1"})) << run.Text();
    EXPECT_TRUE(PluginWindowShown(run)) << run.Text();
    // The stage display (JvInstallLabel1) stays hidden while the settings group is shown.
    EXPECT_FALSE(Shown(run.Control(form1::JvInstallLabel1))) << run.Text();
    EXPECT_TRUE(Shown(run.Control(form1::GroupBox1))) << run.Text();
    EXPECT_EQ(TextOf(run.Control(form1::Label2)), std::wstring(L"Ver.") + settings::kPluginVersionText) << run.Text();
    EXPECT_TRUE(run.Has({L"screenshot", picture.wstring(), L"saved"})) << run.Text();
}

// ---- Exit and unload ---------------------------------------------------------------------------

TEST(Exit, ReleasesTheWindowOnceItsQueuedMessagesAreHandled) {
    const HostSandbox sandbox("old");
    const HostRun run =
        sandbox.Run({L"setup", std::wstring(L"await\t") + kWindowCaption, L"exit", L"wait\t100", L"dump", L"close"});
    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has({L"call", L"BKC_OnExit", L"0"})) << run.Text();
    EXPECT_TRUE(PluginWindowLines(run).empty()) << run.Text();
}

TEST(Exit, HostFreeingTheLibraryRightAfterExitWithTheWindowOpenEndsCleanly) {
    const HostSandbox sandbox("old");
    // "close" right after the window appears makes the host call BKC_OnExit and free the library
    // with the window still open.
    const HostRun run = sandbox.Run({L"setup", std::wstring(L"await\t") + kWindowCaption, L"close"});
    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has({L"call", L"BKC_OnExit", L"0"})) << run.Text();
    EXPECT_TRUE(run.Has({L"unload", L"Kelvane.dll"})) << run.Text();
}

// The real host promises nothing about plug-in code on the stack: closed from inside the Save
// confirmation's own loop, it calls BKC_OnExit and frees the library before that loop returns.
TEST(Exit, HostFreeingTheLibraryWhileItsDialogLoopRunsEndsCleanly) {
    const HostSandbox sandbox("old");
    const HostRun run =
        sandbox.Run({L"setup", std::wstring(L"await\t") + kWindowCaption, L"click\t" + Id(form1::Button1), L"dump", L"close"},
                    L"--close-at-once");
    ExpectEndedCleanly(run);
    // The close came from inside the confirmation's loop, not after it.
    const std::vector<ReportLine> dialogs = run.Find({L"window", L"#32770"});
    // A #32770 dialog captioned "Kelvane" in the report shows the confirmation was open when the
    // close came.
    EXPECT_TRUE(std::any_of(dialogs.begin(), dialogs.end(), [](const ReportLine& window) {
        return window.size() > 3 && window[3] == kWindowCaption;
    })) << run.Text();
    EXPECT_TRUE(run.Has({L"unload", L"Kelvane.dll"})) << run.Text();
}

// ---- Faults stay inside the plug-in ----------------------------------------------------------

struct FaultCase {
    // entryPoint is the value put in KELVANE_INJECT_FAULT, and documentedResult is the report line
    // the faulted call still leaves. reachesStatusText is set when the fault's text must appear in
    // Memo1.
    std::wstring entryPoint;
    std::vector<std::wstring> documentedResult;  // the report line the faulted call leaves
    bool reachesStatusText;
};

class InjectedFault : public testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, StaysInsideThePlugin) {
    const FaultCase& row = GetParam();
    const ScopedEnvironment fault(L"KELVANE_INJECT_FAULT", row.entryPoint);
    const HostSandbox sandbox("old", L"B2.exe", HostSandbox::TestCopyLibrary());
    // One script reaches the minute tick, the menu callback (through a foreign id), setup and
    // exit. That way every entry point in the table below is exercised in the same run.
    const HostRun run = sandbox.Run({L"minute", L"callback\t12345", L"setup", L"dump", L"close"});

    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has(row.documentedResult)) << run.Text();
    if (row.reachesStatusText) {
        EXPECT_NE(TextOf(run.Control(form1::Memo1)).find(L"injected fault"), std::wstring::npos) << run.Text();
    }
}

// Only the faults in the minute tick, the menu command and setup put "injected fault" into Memo1.
// A fault in DllMain refuses the load, and one in BKC_OnStart still lets setup return 1.
INSTANTIATE_TEST_SUITE_P(EachEntryPoint, InjectedFault,
                         testing::Values(FaultCase{L"DllMain", {L"load", L"Kelvane.dll", L"refused"}, false},
                                         FaultCase{L"BKC_OnPlugInInfo", {L"call", L"BKC_OnPlugInInfo", L"0"}, false},
                                         FaultCase{L"BKC_OnStart", {L"call", L"BKC_OnPlugInSetup", L"1"}, false},
                                         FaultCase{L"BKC_OnMenuInit", {L"call", L"BKC_OnMenuInit", L"0"}, false},
                                         FaultCase{L"BKC_OnEveryMinute", {L"call", L"BKC_OnEveryMinute", L"0"}, true},
                                         FaultCase{L"OnMenuCommand", {L"callback", L"12345", L"called"}, true},
                                         FaultCase{L"BKC_OnPlugInSetup", {L"call", L"BKC_OnPlugInSetup", L"1"}, true},
                                         FaultCase{L"BKC_OnExit", {L"unload", L"Kelvane.dll"}, false}));

// ---- Working folders and settings across starts ------------------------------------------------

std::vector<std::wstring> NamesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
    // Sorted, so the comparison does not depend on the order the directory iterator happens to
    // return.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> SaveProxyScript(const std::wstring& proxy) {
    // Opens the settings, types the proxy into LabeledEdit1, saves with Button1, answers the
    // confirmation with OK and closes.
    return {L"setup",
            std::wstring(L"await\t") + kWindowCaption,
            L"settext\t" + Id(form1::LabeledEdit1) + L"\t" + proxy,
            L"click\t" + Id(form1::Button1),
            std::wstring(L"dialog\t") + kWindowCaption + L"\tOK",
            L"close"};
}

TEST(WorkingFolders, BeforeVistaAppPathIsBesideTheLibraryAndKeepsSettingsAcrossStarts) {
    // Makes Wine report Windows XP to this executable only, so the other tests keep their own
    // version.
    SetWineVersionFor(L"B2xp.exe", L"winxp64");
    const HostSandbox sandbox("old", L"B2xp.exe");
    const fs::path appPath = sandbox.PluginsFolder() / L"Kelvane";

    HostRun run = sandbox.Run({L"close"});
    ExpectEndedCleanly(run);
    // A plain start and close must not create the working folder.
    EXPECT_FALSE(fs::exists(appPath)) << "the folder must not be created at start";

    // Installers of earlier updates go at the next start (past installers are not kept by
    // default); the updater stays.
    fs::create_directories(appPath);
    // Each file holds one byte, since only the names are checked afterwards.
    for (const wchar_t* name : {L"Kelvanew.exe", L"bk265.exe", L"bk270.exe"}) std::ofstream(appPath / name) << "x";
    run = sandbox.Run(SaveProxyScript(L"proxy.example"));
    ExpectEndedCleanly(run);
    EXPECT_TRUE(run.Has({L"dialog", kWindowCaption, L"設定を保存しました。"})) << run.Text();
    // After saving, only the settings file and the updater remain: both installers are gone.
    EXPECT_EQ(NamesIn(appPath), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));

    run = sandbox.Run({L"dump", L"close"});
    ExpectEndedCleanly(run);
    // A third start reads the saved proxy back into its box.
    EXPECT_EQ(TextOf(run.Control(form1::LabeledEdit1)), L"proxy.example") << run.Text();
}

TEST(WorkingFolders, FromVistaOnAppPathIsInTheRoamingApplicationData) {
    SetWineVersionFor(L"B2win10.exe", L"win10");
    const HostSandbox sandbox("old", L"B2win10.exe");
    // The process id makes the proxy value unique to this run, so a value left in the shared
    // roaming folder by another run cannot match.
    const std::wstring proxy = L"proxy-" + std::to_wstring(::GetCurrentProcessId()) + L".example";

    const HostRun run = sandbox.Run(SaveProxyScript(proxy));
    ExpectEndedCleanly(run);

    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(::SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
    const fs::path settingsFile = fs::path(appData) / L"Kelvane" / L"Kelvane.ini";
    wchar_t stored[256] = {};
    ::GetPrivateProfileStringW(L"Set", L"Proxy", L"", stored, 256, settingsFile.c_str());
    EXPECT_EQ(std::wstring(stored), proxy) << run.Text();
    // Under Vista and later, nothing is written beside the library.
    EXPECT_FALSE(fs::exists(sandbox.PluginsFolder() / L"Kelvane"));
}

}  // namespace
}  // namespace kelvane::testing_host
