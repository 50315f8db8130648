/*
 * Reports whether a debugger is attached, either directly or from another process.
 */
#include "plugin/entry/anti_debugging.h"

#include <windows.h>

namespace kelvane {

bool DebuggerAttached() noexcept {
    BOOL remote = FALSE;
    return ::IsDebuggerPresent() || (::CheckRemoteDebuggerPresent(::GetCurrentProcess(), &remote) && remote);
}

}  // namespace kelvane
