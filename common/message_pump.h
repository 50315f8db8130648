// Handling the calling thread's pending window messages while it waits for something else
// (a transfer, a digest), so that the host's windows and ours stay responsive.
#pragma once

#include "common/cancellation.h"

namespace kelvane {

// Dispatches every message pending for the calling thread. A WM_QUIT is posted again for the
// thread's own message loop and stops the handling; the result is false then.
bool HandlePendingMessages();

// A pause of the calling thread that goes on handling its messages throughout. Ends early with
// OperationCancelled when the signal is given or a WM_QUIT arrives (posted again). The signal is
// held by a copy of its own: a message handled meanwhile may free its owner.
void PauseHandlingMessages(unsigned milliseconds, CancelSignal cancel);

}  // namespace kelvane
