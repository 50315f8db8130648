// The waits of the updater's test copy: KELVANEW_TEST_WAIT_MS, when its test sets it, for both
// the host's window and the installer; else the delivered updater's.
#include <windows.h>

#include <cwchar>

#include "waits.h"

namespace kelvane {

WaitLimits UpdaterWaitLimits() {
    wchar_t text[16] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", text, 16);
    const DWORD milliseconds = length > 0 && length < 16 ? std::wcstoul(text, nullptr, 10) : 0;
    return milliseconds > 0 ? WaitLimits{milliseconds, milliseconds} : kDeliveredWaitLimits;
}

}  // namespace kelvane
