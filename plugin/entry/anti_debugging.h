// The plug-in declines to run inside a process that is being debugged.
#pragma once

namespace kelvane {

// True when a debugger is attached to the process, in person or from another process.
bool DebuggerAttached() noexcept;

}  // namespace kelvane
