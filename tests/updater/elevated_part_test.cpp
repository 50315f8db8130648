// Kelvanew's elevated part end to end under Wine with the stand-in host and installer: what it
// does to the installed host, the installer it starts and the environment it starts it with. Its
// console and arguments, the host's uninstall entry, the unelevated part, the protected copy and
// the saved page have test files of their own.

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "common/environment_variable.h"
#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "common/version_resource.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

// The elevated part ends the running old host, runs the installer and checks the new host's MD5
// against the one it was given, then exits with the host-verified value and leaves starting a host
// to its caller. The output still ends with the starting line, but the test expects no host window
// afterwards.
TEST_F(UpdaterRunTest, TheElevatedPartClosesTheHostInstallsAndVerifiesButNeverStartsIt) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());

    const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                                 InstallerDigest(DigestAlgorithm::Md5)));

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    // No pause was shown, so no input was read. A stopped run reads exactly the first line.
    EXPECT_EQ(run.inputConsumed, 0);
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    // A zero timeout: the old host must already have exited by the time the elevated part returns.
    EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
    // The installer replaced the host file, so it now carries the new host's version.
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
    ::Sleep(3000);
    // The three-second wait gives any host the elevated part might have started time to open its
    // window before this check.
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the elevated part started a host";
}

// A real-time scanner looks at the downloaded installer as the updater starts, and at the
// installed host executable as the installer ends: each held for a moment, sharing nothing.
TEST_F(UpdaterRunTest, WaitsForTheInstallerAndTheHostHeldForAMoment) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    // This is filled only inside the lambda. If its assertion fails, it stays empty, which is why
    // the final wait checks it first.
    UniqueHandleObject hostHolder;
    const auto holdTheInstalledHost = [&] {
        // ASSERT_TRUE in a void lambda only returns from the lambda, not from the test.
        ASSERT_TRUE(WaitForOutput(Lines({L"インストール終了"})));
        // The updater reads it once its pause after the installer has passed.
        hostHolder = testing::HoldFileInAnotherProcess(Host(), 2000);
    };
    // The hold starts before the run, so the updater's first open of the installer meets it and
    // must wait out the 1500 ms.
    const UniqueHandleObject installerHolder = testing::HoldFileInAnotherProcess(Installer(), 1500);

    const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                                 InstallerDigest(DigestAlgorithm::Sha256)),
                                            holdTheInstalledHost);

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    // Both holders are waited for, so that neither is still running when the test ends.
    testing::WaitForExit(installerHolder.get());
    if (hostHolder) testing::WaitForExit(hostHolder.get());
}

// One host runs across all cases and must survive each of them. Every case gives a digest that
// does not match the installer on disk when the elevated part starts.
TEST_F(UpdaterRunTest, StopsBeforeClosingTheHostWhenTheInstallerIsNotTheOneDownloaded) {
    PlaceOldHost();
    RegisterHost();
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    struct Case {
        const char* name;
        DigestAlgorithm algorithm;
        bool swapAfterTheDigest;  // else the digest is another file's
    };
    const Case cases[] = {
        {"swapped after the plug-in's check", DigestAlgorithm::Md5, true},
        {"another file's digest", DigestAlgorithm::Md5, false},
        {"swapped, checked by SHA-256", DigestAlgorithm::Sha256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW((folder_ / L"download\\installer-received.txt").c_str());
        // Either the real installer is digested and then overwritten, or other bytes are digested
        // and then replaced by the real installer. In both orders the checked digest belongs to
        // other contents.
        if (c.swapAfterTheDigest)
            PlaceInstaller();
        else
            testing::WriteBytes(Installer(), "another download");
        const std::wstring checkedDigest = InstallerDigest(c.algorithm);
        if (c.swapAfterTheDigest)
            testing::WriteBytes(Installer(), "MZ and something else");
        else
            PlaceInstaller();

        // "D1" never matters here, because the run stops before the host digest is compared.
        const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), L"D1", true, checkedDigest));

        ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK",
                                  L"ファイル(" + Installer() + L")の内容がダウンロードした時と違います。",
                                  L"インストールを中止しました。"}));
        EXPECT_EQ(InstallerReceived(), kNotStarted);
        // A 500 ms wait that times out shows the host is still running after this case.
        EXPECT_EQ(::WaitForSingleObject(host.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was asked to close";
    }
}

// PlaceOldHost and RegisterHost run in every case, so each case starts from the old host again.
TEST_F(UpdaterRunTest, DoesNotStartTheHostWhoseDigestDiffers) {
    struct Case {
        const char* name;
        const wchar_t* installerMode;
        bool lowerCaseDigest;
    };
    const Case cases[] = {
        {"the expected digest in lower case", L"", true},
        {"a host the installer damaged", L"damage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller(c.installerMode);
        std::wstring digest = FileDigest(WinePath(NEW_HOST_PATH), false);
        if (c.lowerCaseDigest)
            for (wchar_t& character : digest) character = static_cast<wchar_t>(std::towlower(character));

        // The arguments are built by hand with no installer digest and no trailing flag, and the
        // installer is then expected to receive no arguments at all.
        const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"" + digest + L"\" install");

        ExpectStopped(run,
                      InstalledLines() + Lines({L"MD5が一致しませんでした。", L"Becky!を起動せずに調査する事をお勧めします。"}));
        EXPECT_EQ(InstallerReceived(), "") << "no silent flag, no parameter";
        EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr);
    }
}

TEST_F(UpdaterRunTest, ReportsAnInstallerThatDoesNotStart) {
    PlaceOldHost();
    RegisterHost();
    testing::WriteBytes(Installer(), "this is no program");

    // Creating the process fails on these bytes. The expected lines show the run got past closing
    // the host and announcing the install first.
    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"Becky!のインストーラーの起動に失敗しました。"}));
}

// The updater's test copy waits this long for the host's window and for the installer.
constexpr wchar_t kShortWaitMs[] = L"3000";

// One host closes when asked, and the other, started with --refuse-close, keeps its window. The
// updater must give up without starting the installer.
TEST_F(UpdaterRunTest, GivesUpWhenOneOfTwoHostsKeepsItsWindowWithoutStartingTheInstaller) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject closing = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\" --refuse-close");
    ASSERT_TRUE(WaitForHostWindows(2));
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", kShortWaitMs);

    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install S");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", nullptr);
    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"",
                              L"Becky!を終了する事が出来ませんでした。"}));
    EXPECT_EQ(InstallerReceived(), kNotStarted);
    // The host that was asked to close exited, with code 0.
    EXPECT_EQ(testing::WaitForExit(closing.get()), 0u);
    // The refusing host was not ended by the updater, so the test ends it itself.
    EXPECT_EQ(::WaitForSingleObject(host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was ended";
    ::TerminateProcess(host.get(), 0);
    testing::WaitForExit(host.get());
}

TEST_F(UpdaterRunTest, LeavesAnInstallerThatDoesNotEndRunningAndNeitherVerifiesNorRestartsTheHost) {
    PlaceOldHost();
    RegisterHost();
    // The installer sleeps for 600 s, far past the 3 s wait, so the wait times out first.
    PlaceInstaller(L"sleep 600000");
    // Saved to show at the end that the host file was left untouched.
    const std::string oldHost = testing::ReadBytes(Host());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", kShortWaitMs);

    const KelvanewRun run =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", nullptr);
    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"タイムアウト"}));
    const std::wstring program = InstallerStarted().first;
    // EndProcessesOf returns false when nothing was running, so true proves the installer was left
    // running.
    EXPECT_TRUE(EndProcessesOf(program)) << "the installer was not left running";
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    // The folder the installer ran from must be either gone or queued for removal at the next
    // start. It is checked only when it still exists.
    if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_NE(PendingRenames().find(folder), std::wstring::npos) << "the running copy's folder is neither gone nor marked";
    }
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "a host was started";
    EXPECT_TRUE(testing::ReadBytes(Host()) == oldHost);
}

// Variables of the user's profile, which any program of the user can set and an elevated
// process inherits: each would run the user's program with the installer's rights.
class PlantedVariables {
public:
    static constexpr wchar_t kPlanted[] = L"C:\\planted\\";
    // Each variable's current value is saved, then the variable is set to kPlanted followed by its
    // own name, a text no machine value contains.
    PlantedVariables() {
        for (const wchar_t* name : {L"ComSpec", L"windir", L"PATH", L"COR_ENABLE_PROFILING", L"COR_PROFILER_PATH",
                                    L"COMPlus_ETWEnabled", L"__COMPAT_LAYER"}) {
            saved_.emplace_back(name, EnvironmentVariable(name));
            ::SetEnvironmentVariableW(name, (std::wstring(kPlanted) + name).c_str());
        }
    }
    ~PlantedVariables() {
        // A variable that was empty before is removed rather than set back to empty.
        for (const auto& [name, value] : saved_) ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    // Copying is deleted so the saved values are restored exactly once.
    PlantedVariables(const PlantedVariables&) = delete;
    PlantedVariables& operator=(const PlantedVariables&) = delete;

private:
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

// The search starts at index 1 so the hidden per-drive entries, whose names begin with '=', keep
// that '='. An entry with no '=' counts as all name.
std::wstring_view NameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

std::wstring ValueOf(const std::vector<std::wstring>& environment, std::wstring_view name) {
    for (const std::wstring& entry : environment)
        if (EqualsIgnoringAsciiCase(NameOf(entry), name)) return entry.substr(name.size() + 1);
    // An absent variable gives "(none)", which differs from an empty value.
    return L"(none)";
}

TEST_F(UpdaterRunTest, StartsTheInstallerWithTheMachinesEnvironmentAndNothingOfTheUsers) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    KelvanewRun run;
    {
        // The planted values are restored at the end of this scope, before any expectation runs.
        const PlantedVariables planted;
        run = RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");
    }

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    const std::vector<std::wstring> environment = InstallerEnvironment();
    ASSERT_FALSE(environment.empty());
    for (const std::wstring& entry : environment)
        EXPECT_EQ(entry.find(PlantedVariables::kPlanted), std::wstring::npos) << ToUtf8(entry);
    const std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
    // Trailing backslashes are dropped, so "C:\windows\" becomes "C:\windows", the form the
    // installer's variables must have.
    const std::wstring systemWindows = windows.substr(0, windows.find_last_not_of(L'\\') + 1);
    EXPECT_EQ(ValueOf(environment, L"SystemRoot"), systemWindows);
    EXPECT_EQ(ValueOf(environment, L"windir"), systemWindows);
    const std::wstring program = InstallerStarted().first;
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    // TEMP and TMP point into a Temp folder beside the copy the installer ran from.
    EXPECT_EQ(ValueOf(environment, L"TEMP"), folder + L"\\Temp");
    EXPECT_EQ(ValueOf(environment, L"TMP"), folder + L"\\Temp");
    // As Windows requires of a block: by name, letter case ignored. Wine appends variables of its
    // own to the block a process is started with, beginning with "WINE".
    const auto wines = std::ranges::find_if(environment, [](std::wstring_view entry) { return entry.starts_with(L"WINE"); });
    // All names in block order, shown only if the order check fails.
    std::wstring names;
    for (const std::wstring& entry : environment) names.append(NameOf(entry)).append(L" ");
    // Only the entries before the first WINE one are checked, or all of them when there is none.
    EXPECT_TRUE(std::is_sorted(environment.begin(), wines, [](std::wstring_view a, std::wstring_view b) {
        return std::ranges::lexicographical_compare(NameOf(a), NameOf(b), {}, AsciiUpper, AsciiUpper);
    })) << ToUtf8(names);
}

}  // namespace
}  // namespace kelvane::testing_updater
