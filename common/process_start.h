// Starting another program: through the shell with elevated rights, or by its full path with
// the caller's own.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

#include "common/unique_handle.h"

namespace kelvane {

// The shell launch record that RunElevated hands to ShellExecuteExW: verb "runas" from Vista on
// ("open" before), no UI, process handle wanted. The record points into program and
// parameters, which must outlive it; an empty parameter text stays an empty string, never null.
SHELLEXECUTEINFOW ElevatedLaunchRecord(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept;

// Starts program through the shell with elevated rights. The caller owns the returned process
// handle; it is empty when the program did not start (also when the elevation prompt was
// declined: GetLastError is then ERROR_CANCELLED) or the shell handed back no process. Shows
// nothing and raises nothing.
UniqueHandleObject RunElevated(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept;

// Starts program by its full path, never through the shell or a search, with the caller's own
// rights, in workingFolder (the caller's when empty), with the process creation flags given and
// the caller's environment, or the given environment block (entries ended by a null character,
// the block by one more). The parameter text follows the quoted program path on the command
// line. The caller owns the returned process handle; it is empty when the program did not start.
UniqueHandleObject StartProgram(const std::wstring& program, const std::wstring& parameters, const std::wstring& workingFolder,
                                DWORD creationFlags, const std::wstring* environment = nullptr) noexcept;

// As StartProgram (with the caller's environment), but the program's first thread runs only once
// beforeRunning has been called with the new process's id: a right handed to that process is in
// place before it does anything. When beforeRunning throws or the thread cannot be let go, the
// process is ended and the result is empty.
UniqueHandleObject StartProgramHeldUntil(const std::wstring& program, const std::wstring& parameters,
                                         const std::wstring& workingFolder, DWORD creationFlags,
                                         const std::function<void(DWORD processId)>& beforeRunning) noexcept;

}  // namespace kelvane
