// The delivered updater compares its token with the desktop shell's.
#include <windows.h>

#include "common/unique_handle.h"
#include "updater/process_elevation.h"

namespace kelvane {
namespace {

bool IsElevated(HANDLE process) {
    UniqueHandleObject token;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::OpenProcessToken(process, TOKEN_QUERY, token.put()) &&
           ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

}  // namespace

bool RunsAboveTheUsersRights() noexcept {
    if (!IsElevated(::GetCurrentProcess())) return false;
    DWORD shellProcessId = 0;
    if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &shellProcessId);
    // No desktop shell to compare with (another shell, or Wine, which has none): as before.
    if (shellProcessId == 0) return false;
    const UniqueHandleObject shellProcess(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId));
    return !shellProcess || !IsElevated(shellProcess.get());
}

}  // namespace kelvane
