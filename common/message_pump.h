// Handling the calling thread's pending window messages while it waits for something else
// (a transfer, a digest), so that the host's windows and ours stay responsive.
#pragma once

namespace kelvane {

// Dispatches every message pending for the calling thread. A WM_QUIT is posted again for the
// thread's own message loop and stops the handling; the result is false then.
bool HandlePendingMessages();

// Handles the calling thread's messages as they come for the given time, sleeping in between
// without holding the thread from them. False as soon as a WM_QUIT is met (posted again, as
// above); true when the time has passed.
bool WaitHandlingMessages(unsigned long ms);

}  // namespace kelvane
