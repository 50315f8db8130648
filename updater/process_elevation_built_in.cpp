// The delivered updater asks its token.
#include <windows.h>

#include "common/unique_handle.h"
#include "updater/process_elevation.h"

namespace kelvane {

bool RunsElevated() noexcept {
    UniqueHandleObject token;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
           ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

}  // namespace kelvane
