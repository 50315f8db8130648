// The updater's waits: a plain delay, the host's main windows going away, the installer ending.
#pragma once

#include <windows.h>

#include "common/host_location.h"

namespace kelvane {

// How long a run waits for each of the host's windows to go and for the installer to end.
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

// Asks every main window of the host's class to close, as its own Close command does, and polls
// with 1 ms sleeps until none is left and the processes they belonged to have ended. The user
// may have several open, and one may open while the others close: each window is asked once,
// when it is first seen, and it and its process are given limitMs from then. False when one of
// them is still there after that.
bool CloseHostWindows(DWORD limitMs);

enum class InstallerWait { Ended, StillRunning, Failed };

InstallerWait WaitForInstaller(HANDLE process, DWORD timeoutMs);

}  // namespace kelvane
