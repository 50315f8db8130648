// The updater's waits: a plain delay, the host's main window going away, the installer ending.
#pragma once

#include <windows.h>

#include "common/host_location.h"

namespace kelvane {

// How long a run waits for the host's window to go and for the installer to end.
struct WaitLimits {
    DWORD hostCloseMs;
    DWORD installerMs;
};

inline constexpr WaitLimits kDeliveredWaitLimits{120000, 120000};

// The delivered updater's. Its test copy, never delivered, takes them from its test, so that a
// host that keeps its window and an installer that never ends take seconds.
WaitLimits UpdaterWaitLimits();

// Polls the tick count with 1 ms sleeps until more than milliseconds have passed.
void DelayMs(DWORD milliseconds);

// Asks the host's main window, if there is one, to close as its own Close command does.
void RequestHostClose();

// Polls with 1 ms sleeps until no window of the host's class is left. False when more than
// timeoutMs have passed, even if the window went away in that last pass.
bool WaitForHostToClose(DWORD timeoutMs);

enum class InstallerWait { Ended, StillRunning, Failed };

InstallerWait WaitForInstaller(HANDLE process, DWORD timeoutMs);

}  // namespace kelvane
