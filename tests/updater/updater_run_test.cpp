// Kelvanew end to end under Wine with the stand-in host and installer: the console bytes it
// writes, the standard input it reads, and what its elevated part does to the installed host.
// The unelevated part, the protected copy and the saved page have test files of their own.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "common/code_page_text.h"
#include "common/environment_variable.h"
#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "common/version_resource.h"
#include "tests/support/test_publisher.h"
#include "tests/updater/updater_run_fixture.h"

namespace kelvane::testing_updater {
namespace {

// The pause line is compared byte for byte: a blank line, the message in code page bytes, then CR
// LF. Both line ends must be CR LF and not a bare LF.
TEST(ConsoleLines, AreShiftJisWithCrLf) {
    EXPECT_EQ(kPause,
              "\r\n\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\r\n");
}

// On a console the lines are characters: a path that code page 932 cannot hold shows as it is,
// where the redirected bytes carry "?" (as on a Windows whose code page lacks Japanese, where
// every Japanese line would).
TEST_F(UpdaterRunTest, OnAConsoleALineKeepsCharactersOutsideTheCodePage) {
    // Neither 'ë' nor '✓' exists in code page 932, and the folder is never created, so the updater
    // stops with its not-found message naming this path.
    const std::wstring missing = folder_ / L"Zoë ✓\\bk270.exe";
    // The updater's test copy is started as the elevated part, and only the installer path is
    // quoted.
    std::wstring commandLine =
        L"\"" + WinePath(KELVANEW_TEST_COPY_PATH) + L"\" " + AsElevatedPart(L"\"" + missing + L"\" \"D1\" install");
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    // CREATE_NEW_CONSOLE gives the updater a real console with nothing redirected, so its text
    // goes to a screen buffer that the reader process can copy, instead of into code page bytes.
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                 &startup, &started));
    ::CloseHandle(started.hThread);
    const UniqueHandleObject updater(started.hProcess);
    const std::wstring screenFile = folder_ / L"screen.txt";
    // The reader is given the updater's process id, the file to write the screen into, and the
    // pause prompt text.
    const UniqueHandleObject reader =
        testing::StartProcess(L"\"" + WinePath(CONSOLE_SCREEN_PATH) + L"\" " + std::to_wstring(started.dwProcessId) + L" \"" +
                              screenFile + L"\" 何かキーを押してください。");
    // The updater is still waiting at its pause once the reader has finished, so it is terminated
    // rather than waited for.
    testing::WaitForExit(reader.get());
    ::TerminateProcess(updater.get(), 0);
    // A row pads the rest of its line with blanks.
    std::wstring screen = ToWide(testing::ReadBytes(screenFile), CP_UTF8);
    std::wstring expected = L"ファイル(" + missing + L")が見つかりません。";
    // Blanks are removed from both sides, because the screen text carries padding blanks that the
    // expected line does not.
    for (std::wstring* text : {&screen, &expected}) text->erase(std::remove(text->begin(), text->end(), L' '), text->end());
    EXPECT_NE(screen.find(expected), std::wstring::npos) << ToUtf8(screen);
}

// With no installer path, neither part prints more than the header line, reads no input and exits
// with 0.
TEST_F(UpdaterRunTest, WithoutAnInstallerEndsWithNothingToDo) {
    struct Case {
        const char* name;
        const wchar_t* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"the unelevated part, without arguments", L"", "Kelvane\r\n"},
        {"the elevated part, with empty ones", L"\"\" \"\" \"\" \"\" \"\" --elevated-part", "Kelvane\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KelvanewRun run = RunKelvanew(c.arguments);
        EXPECT_EQ(run.output, c.output);
        // No input is consumed, which shows that no pause was shown.
        EXPECT_EQ(run.inputConsumed, 0);
        EXPECT_EQ(run.exitCode, 0u);
    }
}

// For each refused case, both parts print the header line and the message, then pause and read one
// line. The folder case is reported as missing, like an absent file.
TEST_F(UpdaterRunTest, RefusesWrongArgumentsWithAPauseThatReadsOneLine) {
    struct Case {
        const char* name;
        const wchar_t* installerName;
        enum { Nothing, File, Folder } placed;
        const wchar_t* arguments;  // %I: the installer path
        const wchar_t* message;
    };
    const Case cases[] = {
        {"missing installer", L"bk270.exe", Case::Nothing, L"\"%I\" \"D1\" install", L"ファイル(%I)が見つかりません。"},
        {"folder as installer", L"bk270.exe", Case::Folder, L"\"%I\" \"D1\" install", L"ファイル(%I)が見つかりません。"},
        {"upper-case name", L"BK270.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"wrong command word", L"bk270.exe", Case::File, L"\"%I\" \"D1\" Install", L"使い方が間違っています。"},
        {"empty digest", L"bk270.exe", Case::File, L"\"%I\" \"\" install S", L"使い方が間違っています。"},
        {"lower-case installer digest", L"bk270.exe", Case::File,
         L"\"%I\" \"D1\" install \"\" \"d41d8cd98f00b204e9800998ecf8427e\"", L"使い方が間違っています。"},
        {"installer digest of no algorithm", L"bk270.exe", Case::File, L"\"%I\" \"D1\" install S ABCDEF",
         L"使い方が間違っています。"},
        // Names that would lead the protected copy out of its folder, or name another file there.
        {"a name behind a slash and ..", L"bk/../bk270.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a name in a folder behind a slash", L"bk/x.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"an alternate stream", L"bk270.exe:x", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a trailing dot", L"bk270.exe.", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a device name", L"CON.exe", Case::Nothing, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so a file or folder placed for one case cannot affect the
        // next.
        const ScratchFolder download;
        ::CreateDirectoryW((download / L"bk").c_str(), nullptr);
        const std::wstring installer = download / c.installerName;
        // Two bytes are enough for the file to exist. CON.exe is never placed, yet it is expected
        // to be refused by name rather than reported missing.
        if (c.placed == Case::File) testing::WriteBytes(installer, "MZ");
        if (c.placed == Case::Folder) ::CreateDirectoryW(installer.c_str(), nullptr);

        // The unelevated part refuses before anybody is asked for rights; the elevated part
        // trusts none of its checks and refuses as well.
        const std::wstring arguments = Replaced(c.arguments, L"%I", installer);
        const std::string lines = Lines({L"Kelvane", Replaced(c.message, L"%I", installer)});
        ExpectStopped(RunKelvanew(arguments), lines, 0);
        // The elevated part is given the same arguments and must refuse with the same lines,
        // without relying on the unelevated part's checks.
        ExpectStopped(RunElevatedPart(arguments), lines);
    }
}

// The elevated part closes the running old host, runs the installer and checks the installed
// host's digest. It exits with the verified value but leaves starting the host to its caller.
TEST_F(UpdaterRunTest, TheElevatedPartClosesTheHostInstallsAndVerifiesButNeverStartsIt) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());

    // The second argument is the digest of the new host the installer puts in place, and the
    // installer is checked by its MD5.
    const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                                 InstallerDigest(DigestAlgorithm::Md5)));

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.inputConsumed, 0);
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    // A wait of zero succeeds only if the old host process has already ended.
    EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
    ::Sleep(3000);
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the elevated part started a host";
}

// A real-time scanner looks at the downloaded installer as the updater starts, and at the
// installed host executable as the installer ends: each held for a moment, sharing nothing.
TEST_F(UpdaterRunTest, WaitsForTheInstallerAndTheHostHeldForAMoment) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    UniqueHandleObject hostHolder;
    // Runs during the updater's run. It waits for the line printed after the installer ends, then
    // holds the installed host for 2000 ms.
    const auto holdTheInstalledHost = [&] {
        ASSERT_TRUE(WaitForOutput(Lines({L"インストール終了"})));
        // The updater reads it once its pause after the installer has passed.
        hostHolder = testing::HoldFileInAnotherProcess(Host(), 2000);
    };
    // Held for 1500 ms from before the updater starts, so the updater meets the installer while it
    // is still held.
    const UniqueHandleObject installerHolder = testing::HoldFileInAnotherProcess(Installer(), 1500);

    const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                                 InstallerDigest(DigestAlgorithm::Sha256)),
                                            holdTheInstalledHost);

    // Despite both holds, the run ends exactly as an unhindered one.
    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    testing::WaitForExit(installerHolder.get());
    // hostHolder is empty if the callback never got past its wait, so it is only waited on when it
    // was set.
    if (hostHolder) testing::WaitForExit(hostHolder.get());
}

// The installer on disk differs from the one the digest was taken of, so the updater must stop
// before it asks the host to close.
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
        // In the swap case the real installer is hashed and then overwritten. In the other case
        // other bytes are hashed and the real installer is placed afterwards. Either way, the
        // digest never matches the file that is run.
        if (c.swapAfterTheDigest)
            PlaceInstaller();
        else
            testing::WriteBytes(Installer(), "another download");
        const std::wstring checkedDigest = InstallerDigest(c.algorithm);
        if (c.swapAfterTheDigest)
            testing::WriteBytes(Installer(), "MZ and something else");
        else
            PlaceInstaller();

        const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), L"D1", true, checkedDigest));

        ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK",
                                  L"ファイル(" + Installer() + L")の内容がダウンロードした時と違います。",
                                  L"インストールを中止しました。"}));
        EXPECT_EQ(InstallerReceived(), kNotStarted);
        // A 500 ms wait that times out shows the host is still running.
        EXPECT_EQ(::WaitForSingleObject(host.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was asked to close";
    }
}

// A lower-case copy of the right digest is treated like a wrong one, just as a host the installer
// damaged is. Either way the updater stops without starting the host.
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

        // Only three arguments are given: no silent flag, so the installer must receive an empty
        // parameter text.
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
    // The bytes are not a program, so starting the installer fails only after the host-closing
    // line has been printed.
    testing::WriteBytes(Installer(), "this is no program");

    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"Becky!のインストーラーの起動に失敗しました。"}));
}

// The updater's test copy waits this long for the host's window and for the installer.
constexpr wchar_t kShortWaitMs[] = L"3000";

// One host closes and the other refuses. The updater waits the short time, gives up, and leaves
// the refusing host running without starting the installer.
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
    // The host that was willing to close ended on its own with exit code 0.
    EXPECT_EQ(testing::WaitForExit(closing.get()), 0u);
    // The refusing host is still running, so the test ends it itself and waits for it.
    EXPECT_EQ(::WaitForSingleObject(host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was ended";
    ::TerminateProcess(host.get(), 0);
    testing::WaitForExit(host.get());
}

// The installer sleeps far longer than the short wait, so the updater times out. It must leave the
// host file as it was and not start a host.
TEST_F(UpdaterRunTest, LeavesAnInstallerThatDoesNotEndRunningAndNeitherVerifiesNorRestartsTheHost) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller(L"sleep 600000");
    // The old host's bytes are kept so the end of the test can show that nothing replaced them.
    const std::string oldHost = testing::ReadBytes(Host());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", kShortWaitMs);

    const KelvanewRun run =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", nullptr);
    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"タイムアウト"}));
    const std::wstring program = InstallerStarted().first;
    // Returns true when processes of the installer's program were found and ended, meaning the
    // updater left it running.
    EXPECT_TRUE(EndProcessesOf(program)) << "the installer was not left running";
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    // The folder of the copy that ran, if it still exists, must appear in the pending renames.
    if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_NE(PendingRenames().find(folder), std::wstring::npos) << "the running copy's folder is neither gone nor marked";
    }
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "a host was started";
    // The host file is still byte for byte the old one.
    EXPECT_TRUE(testing::ReadBytes(Host()) == oldHost);
}

// Without an uninstall entry the host path line is empty. With an entry but no host file, the line
// names the derived path. Both end with the open-failure message.
TEST_F(UpdaterRunTest, ReportsAHostThatCannotBeRead) {
    struct Case {
        const char* name;
        bool registered;
        std::vector<std::wstring> lines;  // %H: the host path
    };
    const Case cases[] = {
        {"no uninstall entry", false, {L"", L"ファイルが開けませんでした。"}},
        {"no host executable", true, {L"%H", L"ファイルが開けませんでした。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no entry and no host file, so the first case cannot leave behind
        // an entry or host the second depends on.
        RemoveUninstallEntry();
        ::DeleteFileW(Host().c_str());
        if (c.registered) RegisterHost();
        // This installer mode fails and leaves the host folder untouched, so the missing host
        // stays missing.
        PlaceInstaller(L"fail");  // leaves the host folder as it is

        const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

        std::string expected = InstalledLines();
        for (const std::wstring& line : c.lines) expected += Lines({Replaced(line, L"%H", Host())});
        ExpectStopped(run, expected);
    }
}

TEST_F(UpdaterRunTest, ExpandsOnlyTheSystemFoldersOfTheUninstallEntryAndThoseFromTheSystem) {
    PlaceOldHost();
    const std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
    // The entry below names the host through %systemdrive%, which only works if the host is on the
    // Windows drive.
    ASSERT_EQ(Host().substr(0, 2), windows.substr(0, 2)) << "the test's folder is on the system drive";
    // Drops the drive letter and the six characters of "B2.exe" from the host path.
    // "C:\t\B2\B2.exe" becomes "%systemdrive%\t\B2\Uninst.exe /U", written in lower case to show
    // that letter case is ignored.
    const std::wstring onSystemDrive = L"%systemdrive%" + Host().substr(2, Host().size() - 2 - 6) + L"Uninst.exe /U";
    // Read from the environment, this would lead elsewhere.
    const std::wstring systemDrive = EnvironmentVariable(L"SystemDrive");
    ::SetEnvironmentVariableW(L"SystemDrive", L"Q:");
    const auto setExpandable = [](const std::wstring& value) {
        // The size given to the registry is in bytes and includes the terminating null.
        SetUninstallValue(REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };

    PlaceInstaller();
    setExpandable(onSystemDrive);
    const KelvanewRun found =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");
    // The update succeeded, so the drive came from the system and not from the environment's Q:.
    EXPECT_EQ(found.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");

    ::SetEnvironmentVariableW(L"SystemDrive", systemDrive.c_str());
}

// An expandable entry using another variable, and a DWORD entry, are both refused by both parts,
// with and without trusted keys set. The running host stays open and the installer never starts.
TEST_F(UpdaterRunTest, RefusesAnUnusableUninstallEntryBeforeAnythingIsClosedInEitherKindOfBuild) {
    PlaceOldHost();
    PlaceInstaller();
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    // A variable of the user's own would otherwise lead to the host's folder.
    ::SetEnvironmentVariableW(L"KELVANE_B2", (folder_ / L"B2").c_str());
    const std::wstring withVariable = L"%KELVANE_B2%\\Uninst.exe /U";
    const DWORD number = 42;
    const testing::TestPublisher publisher;
    const struct {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
        std::wstring line;
    } entries[] = {
        {"another variable than the system folders'", REG_EXPAND_SZ, withVariable.c_str(),
         static_cast<DWORD>((withVariable.size() + 1) * sizeof(wchar_t)),
         L"Becky!のアンインストール情報(UninstallString)にシステムのフォルダー以外の環境変数があります。"},
        {"no text", REG_DWORD, &number, sizeof number, L"Becky!のアンインストール情報(UninstallString)が文字列ではありません。"},
    };
    // The same arguments serve every entry and both key settings, so only the entry and the key
    // variable change between runs.
    const std::wstring arguments = UpdaterParameterText(Installer(), L"D1", false, InstallerDigest(DigestAlgorithm::Sha256));
    for (const auto& entry : entries) {
        SetUninstallValue(entry.type, entry.data, entry.size);
        for (const bool withKeys : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (withKeys ? ", a build with keys" : ", a build without keys"));
            ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", withKeys ? publisher.PublicKeyText().c_str() : nullptr);
            const std::string lines = Lines({L"Kelvane", entry.line});
            // The unelevated part refuses before anybody is asked for rights, the elevated one
            // before anything is copied or closed.
            ExpectStopped(RunKelvanew(arguments), lines, 0);
            ExpectStopped(RunElevatedPart(arguments), lines);
        }
    }
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", nullptr);
    ::SetEnvironmentVariableW(L"KELVANE_B2", nullptr);
    // A zero wait that times out shows the host is still running.
    EXPECT_EQ(::WaitForSingleObject(host.get(), 0), WAIT_TIMEOUT) << "the host was closed";
    EXPECT_EQ(InstallerReceived(), kNotStarted);
}

// As installers write it: quoted because of its blanks, and in the 64-bit view by an installer
// that runs as a 64-bit program.
TEST_F(UpdaterRunTest, FindsTheHostByAQuotedUninstallEntryInThe64BitView) {
    PlaceOldHost();
    PlaceInstaller();
    // The entry is quoted because its path may contain blanks, and it is written only to the
    // 64-bit registry view.
    SetUninstallValueIn64BitView(L"\"" + folder_ / L"B2\\Uninst.exe" + L"\" /U");

    const KelvanewRun run =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    // The run must end with the verified exit value, showing the host was found through the 64-bit
    // entry.
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
}

// Variables of the user's profile, which any program of the user can set and an elevated
// process inherits: each would run the user's program with the installer's rights.
class PlantedVariables {
public:
    // Each planted value is this prefix followed by the variable's name, so any planted value that
    // reaches the installer is found by searching for the prefix.
    static constexpr wchar_t kPlanted[] = L"C:\\planted\\";
    // Saves each variable's current value before overriding it in this process.
    PlantedVariables() {
        for (const wchar_t* name : {L"ComSpec", L"windir", L"PATH", L"COR_ENABLE_PROFILING", L"COR_PROFILER_PATH",
                                    L"COMPlus_ETWEnabled", L"__COMPAT_LAYER"}) {
            saved_.emplace_back(name, EnvironmentVariable(name));
            ::SetEnvironmentVariableW(name, (std::wstring(kPlanted) + name).c_str());
        }
    }
    ~PlantedVariables() {
        // Puts the saved values back. An empty saved value removes the variable.
        for (const auto& [name, value] : saved_) ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    // Copying is forbidden so that only one object restores the saved values.
    PlantedVariables(const PlantedVariables&) = delete;
    PlantedVariables& operator=(const PlantedVariables&) = delete;

private:
    std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

// The search starts at index 1, so an entry such as "=C:=C:\dl" gets the name "=C:" and not an
// empty one.
std::wstring_view NameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

// Finds a name with ASCII letter case ignored and returns the text after its "=". It returns
// "(none)" when the name is absent, so a failed check shows that text.
std::wstring ValueOf(const std::vector<std::wstring>& environment, std::wstring_view name) {
    for (const std::wstring& entry : environment)
        if (EqualsIgnoringAsciiCase(NameOf(entry), name)) return entry.substr(name.size() + 1);
    return L"(none)";
}

TEST_F(UpdaterRunTest, StartsTheInstallerWithTheMachinesEnvironmentAndNothingOfTheUsers) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    KelvanewRun run;
    {
        // The variables are planted only for the run, and the destructor restores them before the
        // checks.
        const PlantedVariables planted;
        run = RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");
    }

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    const std::vector<std::wstring> environment = InstallerEnvironment();
    ASSERT_FALSE(environment.empty());
    // No entry of the installer's environment may contain anything planted.
    for (const std::wstring& entry : environment)
        EXPECT_EQ(entry.find(PlantedVariables::kPlanted), std::wstring::npos) << ToUtf8(entry);
    const std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
    // Trailing backslashes are dropped, so "C:\windows\" is compared as "C:\windows".
    const std::wstring systemWindows = windows.substr(0, windows.find_last_not_of(L'\\') + 1);
    EXPECT_EQ(ValueOf(environment, L"SystemRoot"), systemWindows);
    EXPECT_EQ(ValueOf(environment, L"windir"), systemWindows);
    const std::wstring program = InstallerStarted().first;
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    // TEMP and TMP point to the Temp folder beside the copy of the installer that ran.
    EXPECT_EQ(ValueOf(environment, L"TEMP"), folder + L"\\Temp");
    EXPECT_EQ(ValueOf(environment, L"TMP"), folder + L"\\Temp");
    // As Windows requires of a block: by name, letter case ignored. Wine appends variables of its
    // own to the block a process is started with, beginning with "WINE".
    const auto wines = std::ranges::find_if(environment, [](std::wstring_view entry) { return entry.starts_with(L"WINE"); });
    std::wstring names;
    for (const std::wstring& entry : environment) names.append(NameOf(entry)).append(L" ");
    // Compares names by their ASCII upper-case forms, the same order WithTempFolder produces. The
    // list of names is printed if the check fails.
    EXPECT_TRUE(std::is_sorted(environment.begin(), wines, [](std::wstring_view a, std::wstring_view b) {
        return std::ranges::lexicographical_compare(NameOf(a), NameOf(b), {}, AsciiUpper, AsciiUpper);
    })) << ToUtf8(names);
}

}  // namespace
}  // namespace kelvane::testing_updater
