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

UniqueHandleObject StartProgram(const std::wstring& program, const std::wstring& parameters, const std::wstring& workingFolder,
                                DWORD creationFlags, const std::wstring* environment) noexcept {
    try {
        // CreateProcessW may write into the command line it is given.
        std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        void* block = environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr;
        if (environment) creationFlags |= CREATE_UNICODE_ENVIRONMENT;
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags, block,
                              workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started))
            return {};
        ::CloseHandle(started.hThread);
        return UniqueHandleObject(started.hProcess);
    } catch (...) {
        return {};
    }
}

}  // namespace kelvane
