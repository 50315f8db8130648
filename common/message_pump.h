// Handling the calling thread's pending window messages while it waits for something else
// (a transfer, a digest), so that the host's windows and ours stay responsive.
#pragma once

#include <windows.h>

#include <functional>

namespace kelvane {

// Dispatches every message pending for the calling thread. A WM_QUIT is posted again for the
// thread's own message loop and stops the handling; the result is false then.
bool HandlePendingMessages();

enum class EventWait { Set, TimedOut, Stopped };

// Waits for the event for at most timeoutMs, dispatching the thread's messages as they come, so
// that its windows answer throughout. Stopped as soon as a pass finds a WM_QUIT (posted again) or
// stopped() true; a failed wait counts as the time-out.
EventWait WaitHandlingMessages(HANDLE event, DWORD timeoutMs, const std::function<bool()>& stopped);

}  // namespace kelvane
