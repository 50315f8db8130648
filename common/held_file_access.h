// Opening and moving files that another program may hold for a moment (see held_file.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/cancellation.h"
#include "common/unique_handle.h"

namespace kelvane {

// How a retry waits: a console program may sleep; the plug-in keeps its windows answering.
using HeldFilePause = std::function<void(uint32_t ms)>;

void SleepingPause(uint32_t ms);

// Handles the calling thread's window messages for the time given. A quit request met there
// (the host is closing) stays posted and raises OperationCancelled, and so does the cancel
// signal when the messages set it.
HeldFilePause PumpingPause(const CancelSignal* cancel);

// CreateFileW with no security attributes and no template, tried again while the file is held.
// Empty when it failed; GetLastError then tells the last failure.
UniqueFile OpenFileWhenFree(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD attributes,
                            const HeldFilePause& pause);

// MoveFileExW, tried again while either file is held. GetLastError tells a failure.
bool MoveFileWhenFree(const std::wstring& from, const std::wstring& to, DWORD flags, const HeldFilePause& pause);

}  // namespace kelvane
