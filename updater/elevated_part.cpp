#include "updater/elevated_part.h"

#include <windows.h>
#include <userenv.h>

#include <cwchar>
#include <memory>

#include "common/boundary.h"
#include "common/digest_text.h"
#include "common/file_digest.h"
#include "common/held_file_access.h"
#include "common/installer_file_name.h"
#include "common/process_start.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"
#include "updater/installer_environment.h"
#include "updater/protected_copy.h"
#include "updater/saved_page.h"
#include "updater/updater_arguments.h"
#include "updater/updater_keys.h"
#include "updater/updater_messages.h"
#include "updater/waits.h"

namespace kelvane {
namespace {

// Ends the run with its message and the pause.
class RunStopped : public DisplayableError {
public:
    using DisplayableError::DisplayableError;
};

constexpr DWORD kDelayBeforeInstallMs = 1500;
constexpr DWORD kDelayAfterInstallMs = 2000;

// False when there is nothing to do.
bool AcceptArguments(const UpdaterArguments& arguments) {
    const ArgumentVerdict verdict = CheckArgumentsOnDisk(arguments);
    if (verdict == ArgumentVerdict::EndQuietly) return false;
    if (verdict != ArgumentVerdict::Accepted) throw RunStopped(ArgumentRefusal(verdict, arguments));
    return true;
}

// The digest the installer must have: the one a page signed by a trusted key vouches for, or,
// in a build for unsigned pages, the one the plug-in took after the download.
std::wstring ExpectedInstallerDigest(const UpdaterArguments& arguments) {
    const std::vector<PublicKey> keys = UpdaterTrustedKeys();
    return keys.empty() ? arguments.installerDigest : InstallerDigestVouchedByPage(arguments, keys);
}

// The installer, copied from one handle on the user's file into a folder that only
// administrators can touch, and checked by the digest of exactly the bytes copied: the user's
// folder is writable by anything that runs as the user, and what is copied is about to run
// elevated. Without an expected digest (an older plug-in, unsigned pages) nothing is compared.
std::unique_ptr<ProtectedInstallerCopy> CheckedCopy(const std::wstring& path, const std::wstring& expectedDigest) {
    // A scanner may still be looking at the file the plug-in just wrote.
    const UniqueFile file =
        OpenFileWhenFree(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, SleepingPause);
    if (!file) throw RunStopped(messages::FileNotReadable(path));
    // The arguments' check, or the page's signature lines, made sure the digest names its algorithm.
    const DigestAlgorithm algorithm =
        expectedDigest.empty() ? DigestAlgorithm::Sha256 : DigestAlgorithmNamedBy(expectedDigest).value();
    auto copy = std::make_unique<ProtectedInstallerCopy>(file.get(), std::wstring(FileNamePart(path)), algorithm);
    if (!expectedDigest.empty() && copy->digest() != expectedDigest) throw RunStopped(messages::InstallerAltered(path));
    return copy;
}

void CloseHost(Console& console) {
    console.WriteLine(messages::kClosingHost);
    if (!CloseHostWindows(UpdaterWaitLimits().hostCloseMs)) throw RunStopped(messages::kHostDidNotClose);
}

// The machine's own variables, as the system builds them for a new process (nothing of the
// user's profile, whose HKCU\Environment any program of the user can write: a ComSpec, PATH or
// profiler named there would run with the installer's rights), with the protected folder's temp
// folder.
std::wstring InstallerEnvironment(const ProtectedInstallerCopy& installerCopy) {
    void* strings = nullptr;
    if (!::CreateEnvironmentBlock(&strings, nullptr, FALSE)) throw Win32Error(L"CreateEnvironmentBlock");
    const std::unique_ptr<void, decltype(&::DestroyEnvironmentBlock)> owner(strings, &::DestroyEnvironmentBlock);
    const wchar_t* const begin = static_cast<const wchar_t*>(strings);
    const wchar_t* end = begin;
    while (*end) end += std::wcslen(end) + 1;
    return WithTempFolder(std::wstring_view(begin, end - begin), installerCopy.temporaryFolder());
}

void Install(Console& console, const UpdaterArguments& arguments, const ProtectedInstallerCopy& installerCopy,
             const std::wstring& environment) {
    DelayMs(kDelayBeforeInstallMs);
    console.WriteLine(messages::kInstalling);
    console.WriteLine(messages::kPleaseInstall);
    // By its full path, in its own folder: nothing is looked up where the user could place it.
    const UniqueHandleObject installer =
        StartProgram(installerCopy.program(), InstallerParameters(arguments), installerCopy.folder(), 0, &environment);
    if (!installer) throw RunStopped(messages::kInstallerDidNotStart);
    switch (WaitForInstaller(installer.get(), UpdaterWaitLimits().installerMs)) {
    case InstallerWait::Ended: console.WriteLine(messages::kInstallerEnded); break;
    case InstallerWait::StillRunning: throw RunStopped(messages::kInstallerTimedOut);
    case InstallerWait::Failed: break;
    }
    DelayMs(kDelayAfterInstallMs);
}

// Stops unless the installed host executable has the expected digest.
void VerifyHostExecutable(const UpdaterArguments& arguments) {
    const std::wstring host = FindHostExecutable();
    std::wstring digest;
    try {
        digest = FileDigest(host, false);
    } catch (const DisplayableError&) {
        throw RunStopped(messages::FileNotReadable(host));
    }
    if (digest != arguments.expectedHostDigest) throw RunStopped(messages::kDigestMismatch);
}

}  // namespace

ElevatedEnding RunElevatedPart(Console& console, const std::vector<std::wstring>& commandLine) {
    console.WriteLine(messages::kStart);
    const UpdaterArguments arguments = ReadUpdaterArguments(commandLine);
    try {
        if (!AcceptArguments(arguments)) return ElevatedEnding::NothingToDo;
        CheckUninstallEntry();
        const std::wstring expectedDigest = ExpectedInstallerDigest(arguments);
        // Said before the copy, which takes a while for a large installer.
        console.WriteLine(messages::ArgumentsAccepted(arguments.installerPath));
        const std::unique_ptr<ProtectedInstallerCopy> installerCopy = CheckedCopy(arguments.installerPath, expectedDigest);
        const std::wstring environment = InstallerEnvironment(*installerCopy);
        CloseHost(console);
        Install(console, arguments, *installerCopy, environment);
        VerifyHostExecutable(arguments);
        // The unelevated part starts it, with the user's rights.
        console.WriteLine(messages::kStartingHost);
        return ElevatedEnding::HostVerified;
    } catch (const ConsoleError&) {
        throw;
    } catch (...) {
        // Planned stops and unexpected failures alike end with their message and the pause.
        console.WriteLine(DescribeCurrentException());
        WaitForEnter(console);
        return ElevatedEnding::Stopped;
    }
}

}  // namespace kelvane
