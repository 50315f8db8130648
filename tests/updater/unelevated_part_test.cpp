// Kelvanew's unelevated part end to end under Wine: started as the plug-in starts it, it has the
// elevated part run the installation and restarts the host itself, with its own rights, only
// after the elevated part verified the new host.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/version_resource.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

// The two argument forms the plug-in has used. In each, the unelevated part must restart the host,
// as its child, once the update is done.
TEST_F(UpdaterRunTest, TheUnelevatedPartStartedAsThePlugInDoesRestartsTheHostItself) {
    struct Case {
        const char* name;
        bool silent;
        bool withInstallerDigest;
        const char* received;  // by the installer
    };
    // The older form has no installer digest and ends with "install S", so the installer gets
    // "s\n". The newer form is not silent, so the installer gets nothing.
    const Case cases[] = {
        {"from an older plug-in, without an installer digest", true, false, "s\n"},
        {"with the installer digest, not silent", false, true, ""},
    };
    // Each case rebuilds the old host, its registration and the installer, and removes the
    // transcript, because the previous case upgraded the host.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller();
        ::DeleteFileW((folder_ / L"transcript.txt").c_str());
        // The old host must be running and must have ended by the time the run returns.
        const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
        ASSERT_TRUE(WaitForHostWindow());
        const std::wstring newHostDigest = FileDigest(WinePath(NEW_HOST_PATH), false);

        // Written as the plug-in writes it, or as older plug-ins did.
        const std::string transcript =
            RunAsThePlugInDoes(c.withInstallerDigest ? UpdaterParameterText(Installer(), newHostDigest, c.silent,
                                                                            InstallerDigest(DigestAlgorithm::Md5))
                                                     : L"\"" + Installer() + L"\" \"" + newHostDigest + L"\" install S");

        EXPECT_EQ(transcript, InstalledLines() + Lines({L"Becky!を起動中です..."}));
        EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
        EXPECT_EQ(InstallerReceived(), c.received);
        // A file version of 02700000 shows that the new host replaced the old one.
        EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
        EXPECT_TRUE(WaitForHostWindow()) << "the new host was not started";
        // The restarted host reports its parent. That parent must be the unelevated part, so the
        // host runs with the user's rights and not the elevated ones.
        EXPECT_EQ(ReportedParent(HostReport()), unelevatedPartId_) << HostReport();
        // Ends the new host so that the next case's WaitForHostWindow sees only the host it starts
        // itself.
        EndRunningHosts();
    }
}

// Only the verified exit value may lead to a restart. Any other ending, including a crash code,
// must leave no host running.
TEST_F(UpdaterRunTest, TheUnelevatedPartRestartsNoHostAfterAnyOtherEndingOfTheElevatedPart) {
    struct Case {
        const char* name;
        DWORD exitValue;  // the elevated part is ended with, in its pause
    };
    const Case cases[] = {
        {"stopped", kStoppedExitValue},
        {"ended with 0", 0},
        {"crashed", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        // The "damage" installer spoils the host, so the elevated part reports an MD5 mismatch and
        // waits in its pause.
        PlaceInstaller(L"damage");
        ::DeleteFileW((folder_ / L"transcript.txt").c_str());
        // Polls every 50 ms, up to kHangGuardMs, until the transcript ends with the pause. The
        // elevated part is then ended with this case's value, so the ending happens during the
        // pause.
        const auto endInThePause = [&] {
            const std::wstring transcript = folder_ / L"transcript.txt";
            for (DWORD waited = 0; waited < kHangGuardMs; waited += 50) {
                if (::GetFileAttributesW(transcript.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    testing::ReadBytes(transcript).ends_with(kPause))
                    break;
                ::Sleep(50);
            }
            EXPECT_TRUE(EndElevatedPart(c.exitValue));
        };

        const std::string transcript = RunAsThePlugInDoes(
            L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install", endInThePause);

        EXPECT_EQ(
            transcript,
            InstalledLines() + Lines({L"MD5が一致しませんでした。", L"Becky!を起動せずに調査する事をお勧めします。"}) + kPause);
        ::Sleep(2000);
        EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "a host was started";
        EXPECT_EQ(HostReport(), "");
    }
}

TEST_F(UpdaterRunTest, TheUnelevatedPartTellsAHostThatDoesNotStartOnItsConsole) {
    RegisterHost();
    testing::WriteBytes(Host(), "no program");
    // The host file is not a program, and the "fail" installer leaves it in place, so starting the
    // host must fail.
    PlaceInstaller(L"fail");  // leaves the host as it is
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", (folder_ / L"transcript.txt").c_str());

    const KelvanewRun run = RunKelvanew(L"\"" + Installer() + L"\" \"" + FileDigest(Host(), false) + L"\" install");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", nullptr);
    const std::string told = Lines({L"Kelvane", L"Becky!の起動に失敗しました。"}) + kPause;
    EXPECT_EQ(testing::ReadBytes(folder_ / L"transcript.txt"), InstalledLines() + Lines({L"Becky!を起動中です..."}) + told);
    // Compares the tail of the output with the expected lines. std::min keeps the start from going
    // below zero: for example, an output of 10 bytes against 40 expected compares the whole
    // output, and the check fails instead of substr throwing.
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), told.size())), told);
    // The pause consumed exactly one line of input.
    EXPECT_EQ(run.inputConsumed, kFirstInputLine);
}

// Run as already elevated, this part must not start the host with those rights. It updates the
// host and then tells the user to start it.
TEST_F(UpdaterRunTest, AnAlreadyElevatedUnelevatedPartAsksTheUserToStartTheHost) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", (folder_ / L"transcript.txt").c_str());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_ELEVATED", L"1");

    // As an older plug-in started it, with "runas" and four arguments.
    const KelvanewRun run =
        RunKelvanew(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install S");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_ELEVATED", nullptr);
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", nullptr);
    const std::string told = Lines({L"Kelvane", L"更新が完了しました。Becky!はご自分で起動してください。"}) + kPause;
    EXPECT_EQ(testing::ReadBytes(folder_ / L"transcript.txt"), InstalledLines() + Lines({L"Becky!を起動中です..."}) + told);
    EXPECT_EQ(run.inputConsumed, kFirstInputLine);
    EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
    ::Sleep(2000);
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the host was started with the updater's rights";
}

}  // namespace
}  // namespace kelvane::testing_updater
