// The waits of the updater's test copy: KELVANEW_TEST_WAIT_MS, when its test sets it, for both
// the host's window and the installer; else the delivered updater's.
#include <windows.h>

#include <cwchar>

#include "common/environment_variable.h"
#include "updater/waits.h"

namespace kelvane {

WaitLimits UpdaterWaitLimits() {
    const DWORD milliseconds = std::wcstoul(EnvironmentVariable(L"KELVANEW_TEST_WAIT_MS").c_str(), nullptr, 10);
    return milliseconds > 0 ? WaitLimits{milliseconds, milliseconds} : kDeliveredWaitLimits;
}

}  // namespace kelvane
