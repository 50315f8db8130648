#include "updater/unelevated_part.h"

#include <windows.h>

#include "common/module_paths.h"
#include "common/process_start.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "updater/com_apartment.h"
#include "updater/console.h"
#include "updater/process_elevation.h"
#include "updater/prompt_owner.h"
#include "updater/updater_arguments.h"
#include "updater/updater_messages.h"
#include "updater/updater_parts.h"

namespace kelvane {
namespace {

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

void Tell(const std::wstring& message) {
    OpenedConsole opened;
    opened.get().WriteLine(messages::kStart);
    opened.get().WriteLine(message);
    WaitForEnter(opened.get());
}

// The elevated part's exit value; one that cannot be read is no verified host either.
DWORD ExitValueOnceEnded(HANDLE process) {
    DWORD exitValue = 0;
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &exitValue)) return 0;
    return exitValue;
}

// The host the uninstall entry names, started with the user's rights in its own folder: never
// by the elevated part, whose rights would pass to the mail client and all its plug-ins.
void RestartHost() {
    // Started elevated by an older plug-in: the host would inherit those rights.
    if (RunsAboveTheUsersRights()) return Tell(messages::kStartHostYourself);
    const std::wstring host = FindHostExecutable();
    if (host.empty() || !StartProgram(host, L"", FolderOf(host), 0)) Tell(messages::kHostDidNotStart);
}

struct ElevatedStart {
    UniqueHandleObject process;
    DWORD error;  // of a failed start, read right where it failed
};

// The elevated part, started through the prompt. The prompt's own window, when one was made, is
// gone again before the long wait: a window that handles no messages would hold up any program
// that sends a message to every window (an installer announcing changed settings).
ElevatedStart StartElevatedPart(const UpdaterArguments& arguments) {
    const std::wstring program = ProcessExecutablePath();
    const std::wstring parameters = ElevatedPartParameters(arguments);
    const PromptOwner owner;
    KeepPromptOwner(owner.get());
    UniqueHandleObject process;
    DWORD error = 0;
    {
        const ComApartment apartment;
        process = RunElevated(owner.get(), program, parameters);
        error = ::GetLastError();
    }
    return {std::move(process), error};
}

// Started by hand without an installer: the program names itself on the console it was started
// from, if any, and ends. A detached start has no output, and opens no console for this line.
void SayOwnName() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!output || output == INVALID_HANDLE_VALUE) return;
    try {
        Console().WriteLine(messages::kStart);
    } catch (const ConsoleError&) {
        // Nobody reads it.
    }
}

}  // namespace

void RunUnelevatedPart(const std::vector<std::wstring>& commandLine) {
    const UpdaterArguments arguments = ReadUpdaterArguments(commandLine);
    const ArgumentVerdict verdict = CheckArgumentsOnDisk(arguments);
    if (verdict == ArgumentVerdict::EndQuietly) return SayOwnName();
    if (verdict != ArgumentVerdict::Accepted) return Tell(ArgumentRefusal(verdict, arguments));
    CheckUninstallEntry();

    const ElevatedStart elevated = StartElevatedPart(arguments);
    if (!elevated.process) {
        // Nothing was closed: the host keeps running.
        return Tell(elevated.error == ERROR_CANCELLED ? messages::kElevationDeclined : messages::kElevatedPartDidNotStart);
    }
    if (RestartsHost(ExitValueOnceEnded(elevated.process.get()))) RestartHost();
}

void TellOnOpenedConsole(const std::wstring& message) noexcept {
    try {
        Tell(message);
    } catch (...) {
    }
}

}  // namespace kelvane
