// Kelvanew run as the tests run it: one installation with its download folder, the host's
// folder and uninstall entry, the updater's test copy with two lines of standard input, and the
// console bytes it writes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_digest.h"
#include "tests/support/wine_test_support.h"
#include "updater/updater_parts.h"

namespace kelvane::testing_updater {

using kelvane::testing::ScratchFolder;
using kelvane::testing::WinePath;

inline constexpr char kInput[] = "Enter\r\nsecond line\r\n";
inline constexpr LONGLONG kFirstInputLine = 7;  // "Enter\r\n"
inline constexpr DWORD kHangGuardMs = 60000;

// Console bytes: every line in code page 932, ended with CR LF.
std::string Lines(std::initializer_list<std::wstring> lines);
inline const std::string kPause = Lines({L"", L"何かキーを押してください。"});

// The text with every placeholder replaced by the value.
std::wstring Replaced(std::wstring text, std::wstring_view placeholder, const std::wstring& value);

// True once this many windows of the host's class are open.
bool WaitForHostWindows(size_t count);
bool WaitForHostWindow();
// Ends every stand-in host that is still running, asking first and then insisting.
void EndRunningHosts();

// In the 32-bit registry view, where the 32-bit host's installer writes it.
void SetUninstallValue(DWORD type, const void* data, DWORD size);
// A text value in the 64-bit view, where an installer that runs as a 64-bit program writes it.
void SetUninstallValueIn64BitView(const std::wstring& value);
// In both views.
void RemoveUninstallEntry();

// Ends every process started from this program file; false when none was running.
bool EndProcessesOf(const std::wstring& program);
// The removals the system is to do at its next start, as one text.
std::wstring PendingRenames();

struct KelvanewRun {
    std::string output;
    LONGLONG inputConsumed = -1;
    DWORD exitCode = 99;
};

inline const DWORD kStoppedExitValue = ExitValueOf(ElevatedEnding::Stopped);
inline const DWORD kHostVerifiedExitValue = ExitValueOf(ElevatedEnding::HostVerified);

// A run that failed: its lines, then the pause, which took exactly one line of input.
void ExpectStopped(const KelvanewRun& run, const std::string& lines, DWORD exitValue = kStoppedExitValue);

// The same five arguments, each quoted, with the mark that makes the elevated part: as the
// unelevated part starts it.
std::wstring AsElevatedPart(const std::wstring& arguments);

// The process id of the stand-in host's parent, from the "parent" line of its report.
DWORD ReportedParent(const std::string& report);

// One installation as the tests arrange it: a download folder with the installer, the host's
// folder and its uninstall entry.
class UpdaterRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring Installer(const std::wstring& name = L"bk270.exe") const;
    std::wstring Host() const;

    void PlaceInstaller(const std::wstring& mode = L"") const;
    void PlaceOldHost() const;
    void RegisterHost() const;
    // The installer's arguments, one a line.
    std::string InstallerReceived() const;
    static constexpr char kNotStarted[] = "(not started)";
    // The path the installer ran from and its working folder.
    std::pair<std::wstring, std::wstring> InstallerStarted() const;
    // Its TEMP and TMP.
    std::pair<std::wstring, std::wstring> InstallerTempFolders() const;
    // Its whole environment, "NAME=value" in its order.
    std::vector<std::wstring> InstallerEnvironment() const;

    std::wstring InstallerDigest(DigestAlgorithm algorithm) const;

    // Waits until Kelvanew has written the bytes; false after the hang guard.
    bool WaitForOutput(const std::string& bytes) const;

    // Runs the updater's test copy (or another build of it) with the given command-line tail; it
    // trusts no keys unless KELVANEW_TEST_TRUSTED_KEYS is set, as a build for unsigned pages. Standard input
    // holds two lines. whileRunning is called once Kelvanew has started. Without the mark of
    // AsElevatedPart, that is the unelevated part, which has the test's console and so tells
    // what it must tell in the output too.
    KelvanewRun RunKelvanew(const std::wstring& arguments, const std::function<void()>& whileRunning = nullptr,
                            const char* program = KELVANEW_TEST_COPY_PATH) const;

    KelvanewRun RunElevatedPart(const std::wstring& arguments, const std::function<void()>& whileRunning = nullptr,
                                const char* program = KELVANEW_TEST_COPY_PATH) const;

    // Runs the updater's test copy as the plug-in starts it: detached, with no console. Its
    // elevated part's lines come from the transcript, the restarted host's report from the file
    // the hosts it starts inherit. The id of the process it started is kept.
    std::string RunAsThePlugInDoes(const std::wstring& arguments, const std::function<void()>& whileRunning = nullptr);
    // Ends the elevated part that the unelevated one started, as if it had ended with exitValue.
    bool EndElevatedPart(DWORD exitValue) const;
    std::string HostReport() const;

    // The lines up to the end of the installer, for the given arguments.
    std::string InstalledLines() const;

    ScratchFolder folder_;
    DWORD unelevatedPartId_ = 0;

private:
    // The lines of the installer's start record, four of them, empty where it wrote none.
    std::vector<std::wstring> InstallerStartRecord() const;
};

}  // namespace kelvane::testing_updater
