#include "updater_run.h"

#include <windows.h>

#include "common/b2info.h"
#include "common/boundary.h"
#include "common/digest_text.h"
#include "common/file_digest.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "saved_page.h"
#include "updater_arguments.h"
#include "updater_keys.h"
#include "updater_messages.h"
#include "waits.h"

namespace kelvane {
namespace {

// Ends the run with its message and the pause.
class RunStopped : public DisplayableError {
public:
    using DisplayableError::DisplayableError;
};

constexpr DWORD kDelayBeforeInstallMs = 1500;
constexpr DWORD kDelayAfterInstallMs = 2000;

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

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

// The installer, opened so that nobody can write, delete or rename it while it is held, and
// checked through that very handle against the expected digest: the folder it waits in is
// writable by anything that runs as the user, and it is about to run elevated. Nothing to hold
// without an installer digest.
UniqueFile CheckedInstaller(const UpdaterArguments& arguments, const std::wstring& expectedDigest) {
    if (expectedDigest.empty()) return {};
    const std::wstring& path = arguments.installerPath;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw RunStopped(messages::FileNotReadable(path));
    std::wstring digest;
    try {
        // The arguments' check, or the page's signature lines, made sure the digest names its algorithm.
        digest = DigestOfOpenFile(file.get(), DigestAlgorithmNamedBy(expectedDigest).value());
    } catch (const DisplayableError&) {
        throw RunStopped(messages::FileNotReadable(path));
    }
    if (digest != expectedDigest) throw RunStopped(messages::InstallerAltered(path));
    return file;
}

void CloseHost(Console& console, const UpdaterArguments& arguments) {
    console.WriteLine(messages::ArgumentsAccepted(arguments.installerPath));
    console.WriteLine(messages::kClosingHost);
    RequestHostClose();
    if (!WaitForHostToClose(UpdaterWaitLimits().hostCloseMs)) throw RunStopped(messages::kHostDidNotClose);
}

void Install(Console& console, const UpdaterArguments& arguments, UniqueFile checkedInstaller) {
    DelayMs(kDelayBeforeInstallMs);
    console.WriteLine(messages::kInstalling);
    console.WriteLine(messages::kPleaseInstall);
    const UniqueHandleObject installer = RunElevated(nullptr, arguments.installerPath, InstallerParameters(arguments));
    // Once started, the installer runs from an image that the system keeps from being written.
    checkedInstaller.reset();
    if (!installer) throw RunStopped(messages::kInstallerDidNotStart);
    switch (WaitForInstaller(installer.get(), UpdaterWaitLimits().installerMs)) {
    case InstallerWait::Ended:
        console.WriteLine(messages::kInstallerEnded);
        break;
    case InstallerWait::StillRunning:
        throw RunStopped(messages::kInstallerTimedOut);
    case InstallerWait::Failed:
        break;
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

ArgumentVerdict CheckArgumentsOnDisk(const UpdaterArguments& arguments) {
    return CheckArguments(arguments, IsExistingFile, !UpdaterTrustedKeys().empty());
}

ElevatedEnding RunElevatedPart(Console& console, const std::vector<std::wstring>& commandLine) {
    console.WriteLine(messages::kStart);
    const UpdaterArguments arguments = ReadUpdaterArguments(commandLine);
    try {
        if (!AcceptArguments(arguments)) return ElevatedEnding::NothingToDo;
        UniqueFile checkedInstaller = CheckedInstaller(arguments, ExpectedInstallerDigest(arguments));
        CloseHost(console, arguments);
        Install(console, arguments, std::move(checkedInstaller));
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
