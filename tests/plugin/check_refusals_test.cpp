// Checks that end with one line before anything is written: pages the plug-in will not act on,
// and surroundings (a data folder gone, a host without a version, a proxy port that is no number).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using namespace form1;
using ::testing::HasSubstr;

// One way a page can be spoiled so that the check refuses it; the name becomes the test's name
// through the generator passed to the instantiation below.
struct RefusedPageCase {
    const char* name;
    // Gets the served folder too, so that installer addresses in the spoiled mirror lines point at
    // this test's own folder through its Url.
    void (*spoil)(ManifestPage& page, const ServedFolder& served);
    // A fragment that must appear in the status line, such as the quoted key, or "site" when a
    // mirror line is refused.
    std::wstring named;  // what the status line names
};

class RefusedPage : public CheckTest, public ::testing::WithParamInterface<RefusedPageCase> {};

// Each case starts from the good newer-host page, changes one thing, and runs the menu check with
// no answers, so any dialog would go unanswered.
TEST_P(RefusedPage, EndsWithOneLineAndTheWindowIdleHavingWrittenNothing) {
    ManifestPage page = NewerHostPage();
    GetParam().spoil(page, *served);
    Publish(page);
    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true});
    // The entry at index 6 of the reported Memo1 lines is taken as the status; when the report is
    // shorter the text is empty, so the expectations below fail instead of indexing past the end.
    const std::wstring status = run.Control(Memo1).size() > 6 ? run.Control(Memo1)[6] : L"";
    // The report shows line breaks as blanks, so the two blanks after the checking line stand for
    // its line break: the refusal must be the very next line.
    EXPECT_THAT(status, ::testing::StartsWith(kChecking + L"  ")) << run.Text();
    EXPECT_THAT(status, HasSubstr(GetParam().named)) << run.Text();
    // Only the updater the fixture placed is left, so no settings, page copy or installer was
    // written before the refusal.
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvanew.exe"}));
    EXPECT_EQ(FilesOutsideAppPath(), kHostFiles);
    // False, because no updater is expected and waiting for its record would only slow the test.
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

// One way the host's surroundings can keep a check from starting, with the status it must show and
// what must remain afterwards.
struct UnusableSurroundingsCase {
    const char* name;
    // Runs before the page is published, given the data folder and the sandbox's root, to remove
    // or replace files.
    void (*arrange)(const fs::path& appPath, const fs::path& hostRoot);
    std::vector<std::wstring> settings;  // steps before the check is asked for
    std::wstring status;                 // what the status line says
    // Case-specific checks once the run has ended, since each setting leaves different traces.
    void (*expectAfterwards)(const fs::path& appPath, const ServedFolder& served);
};

class UnusableSurroundings : public CheckTest, public ::testing::WithParamInterface<UnusableSurroundingsCase> {};

// Builds its script with Run rather than RunMenuCheck, so that the case's setting steps come
// before the menu command.
TEST_P(UnusableSurroundings, EndsWithOneLineAndTheWindowIdle) {
    const UnusableSurroundingsCase& c = GetParam();
    c.arrange(AppPath(), sandbox->Root());
    Publish(NewerHostPage());
    std::vector<std::wstring> script = c.settings;
    // The dump after settling is what ExpectWindow and StatusOf read; without it the status would
    // read "<missing>".
    script.insert(script.end(), {std::wstring(L"menu\t") + kCheckCommand, L"settle", L"dump", L"close"});
    const HostRun run = Run(script);

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true});
    // StatusOf gives the status flat, so a substring is matched and the line breaks do not matter.
    EXPECT_THAT(StatusOf(run), HasSubstr(c.status)) << run.Text();
    // Checked after the run, so that the state the check left behind is what gets inspected.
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
                // Overwrites the host under the check host's name with the unversioned build, so
                // the check finds no FileVersion to read and must not write Kelvane.ini.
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

}  // namespace
}  // namespace kelvane::testing_host
