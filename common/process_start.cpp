/*
 * Starts programs in two ways. RunElevated hands a shell launch record to ShellExecuteExW.
 * StartProgram and StartProgramHeldUntil build a quoted command line for CreateProcessW and return
 * only the process handle. Each public function is noexcept and reports failure as an empty
 * handle.
 */
#include "common/process_start.h"

#include "common/system_version.h"

namespace kelvane {
namespace {

// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI
constexpr ULONG kLaunchMask = 0x540;
static_assert(kLaunchMask == (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI));

}  // namespace

SHELLEXECUTEINFOW ElevatedLaunchRecord(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept {
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;
    record.fMask = kLaunchMask;
    record.hwnd = owner;
    // Before Vista there is no elevation prompt, so "open" starts the program with the caller's
    // rights.
    record.lpVerb = IsVistaOrLater() ? L"runas" : L"open";
    record.lpFile = program.c_str();
    record.lpParameters = parameters.c_str();
    record.nShow = SW_SHOWNORMAL;
    return record;
}

UniqueHandleObject RunElevated(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept {
    SHELLEXECUTEINFOW record = ElevatedLaunchRecord(owner, program, parameters);
    if (!::ShellExecuteExW(&record)) return {};
    return UniqueHandleObject(record.hProcess);
}

namespace {

// CreateProcessW as StartProgram describes it; false when nothing started.
bool CreateProgramProcess(const std::wstring& program, const std::wstring& parameters, const std::wstring& workingFolder,
                          DWORD creationFlags, const std::wstring* environment, PROCESS_INFORMATION& started) {
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The block holds wide characters, so CREATE_UNICODE_ENVIRONMENT must go with it, or
    // CreateProcessW would read it as ANSI.
    void* block = environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr;
    if (environment) creationFlags |= CREATE_UNICODE_ENVIRONMENT;
    // Naming the program as the application name keeps CreateProcessW from searching for the first
    // token of the command line.
    return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags, block,
                            workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started);
}

}  // namespace

UniqueHandleObject StartProgram(const std::wstring& program, const std::wstring& parameters, const std::wstring& workingFolder,
                                DWORD creationFlags, const std::wstring* environment) noexcept {
    // Building the command line allocates and may throw; the catch turns that into an empty
    // result, as noexcept requires.
    try {
        PROCESS_INFORMATION started{};
        if (!CreateProgramProcess(program, parameters, workingFolder, creationFlags, environment, started)) return {};
        ::CloseHandle(started.hThread);
        return UniqueHandleObject(started.hProcess);
    } catch (...) {
        return {};
    }
}

UniqueHandleObject StartProgramHeldUntil(const std::wstring& program, const std::wstring& parameters,
                                         const std::wstring& workingFolder, DWORD creationFlags,
                                         const std::function<void(DWORD processId)>& beforeRunning) noexcept {
    PROCESS_INFORMATION started{};
    try {
        if (!CreateProgramProcess(program, parameters, workingFolder, creationFlags | CREATE_SUSPENDED, nullptr, started))
            return {};
    } catch (...) {
        return {};
    }
    UniqueHandleObject process(started.hProcess);
    const UniqueHandleObject thread(started.hThread);
    try {
        beforeRunning(started.dwProcessId);
        // ResumeThread gives -1 on failure; any other value is the previous suspend count and
        // means the thread now runs.
        if (::ResumeThread(thread.get()) != static_cast<DWORD>(-1)) return process;
    } catch (...) {
    }
    // A process that cannot run as asked does not run at all.
    ::TerminateProcess(process.get(), 1);
    return {};
}

}  // namespace kelvane
