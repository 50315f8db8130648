// Handling the calling thread's pending window messages while it waits for something else
// (a transfer, a digest, a proxy lookup, a pause), so that the host's windows and ours stay
// responsive.
#pragma once

#include <windows.h>

#include <functional>

#include "common/cancellation.h"

namespace kelvane {

// Dispatches every message pending for the calling thread. A WM_QUIT is posted again for the
// thread's own message loop and stops the handling; the result is false then.
bool HandlePendingMessages();

enum class EventWait { Set, TimedOut, Stopped };

// Waits for the event for at most timeoutMs, dispatching the thread's messages as they come, so
// that its windows answer throughout. Stopped as soon as a pass finds a WM_QUIT (posted again) or
// stopped() true; a failed wait counts as the time-out.
EventWait WaitHandlingMessages(HANDLE event, DWORD timeoutMs, const std::function<bool()>& stopped);

// A pause of the calling thread that goes on handling its messages throughout. Ends early with
// OperationCancelled when the signal is given or a WM_QUIT arrives (posted again). The signal is
// held by a copy of its own: a message handled meanwhile may free its owner.
void PauseHandlingMessages(unsigned milliseconds, CancelSignal cancel);

}  // namespace kelvane
