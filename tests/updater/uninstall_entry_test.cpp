// Kelvanew under Wine finding the host through its uninstall entry: an unusable entry refused by
// both parts before anything is closed, only the system's folders expanded, the 64-bit view read,
// and a host that cannot be read once installed.

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/environment_variable.h"
#include "common/file_digest.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/version_resource.h"
#include "tests/support/test_publisher.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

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
        RemoveUninstallEntry();
        ::DeleteFileW(Host().c_str());
        if (c.registered) RegisterHost();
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
    ASSERT_EQ(Host().substr(0, 2), windows.substr(0, 2)) << "the test's folder is on the system drive";
    const std::wstring onSystemDrive = L"%systemdrive%" + Host().substr(2, Host().size() - 2 - 6) + L"Uninst.exe /U";
    // Read from the environment, this would lead elsewhere.
    const std::wstring systemDrive = EnvironmentVariable(L"SystemDrive");
    ::SetEnvironmentVariableW(L"SystemDrive", L"Q:");
    const auto setExpandable = [](const std::wstring& value) {
        SetUninstallValue(REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };

    PlaceInstaller();
    setExpandable(onSystemDrive);
    const KelvanewRun found =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");
    EXPECT_EQ(found.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");

    ::SetEnvironmentVariableW(L"SystemDrive", systemDrive.c_str());
}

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
    EXPECT_EQ(::WaitForSingleObject(host.get(), 0), WAIT_TIMEOUT) << "the host was closed";
    EXPECT_EQ(InstallerReceived(), kNotStarted);
}

// As installers write it: quoted because of its blanks, and in the 64-bit view by an installer
// that runs as a 64-bit program.
TEST_F(UpdaterRunTest, FindsTheHostByAQuotedUninstallEntryInThe64BitView) {
    PlaceOldHost();
    PlaceInstaller();
    SetUninstallValueIn64BitView(L"\"" + folder_ / L"B2\\Uninst.exe" + L"\" /U");

    const KelvanewRun run =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
}

}  // namespace
}  // namespace kelvane::testing_updater
