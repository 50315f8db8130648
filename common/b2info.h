// Stateless operating-system services shared by the plug-in and the updater.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/unique_handle.h"

namespace kelvane {

// True when the system reports major version 6 (Vista) or later; false also when the version
// query fails.
bool IsVistaOrLater() noexcept;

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

// The named string of the file's version resource (first translation only) as a VersionNumber
// text: empty when the file has no version resource or no such string. Raises a Win32Error
// when the version information cannot be read, a ConversionError when a field is no integer.
std::wstring ReadVersionNumber(const std::wstring& fileName, const std::wstring& stringName);

// The shell folder of a CSIDL number (26 = the user's roaming application data), ending with
// "\". Not created when missing; just "\" when the shell cannot name it.
std::wstring GetSpecialFolder(int csidl);

// A file, not a folder, at that path.
bool IsExistingFile(const std::wstring& path) noexcept;

// Full path of the process's executable, however long (for the plug-in, the host's). Raises a
// Win32Error.
std::wstring ProcessExecutablePath();

// Full path of the module that contains this code (the plug-in library, not the host's
// executable), passed through the ANSI code page as the callers take it: characters that the
// code page cannot represent come back as "?"; at most 260 characters.
std::wstring GetModulePath();

// Keeps the module that contains this code mapped until the process ends, whatever FreeLibrary
// calls follow: for code that may still run after the host frees the library (a stack that
// returns into it, a late callback). Pinning again changes nothing.
void PinThisModule() noexcept;

}  // namespace kelvane
