// Helpers of the Windows tests that run under Wine: scratch folders, files, built programs.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/unique_handle.h"

namespace kelvane::testing {

// A path of the Linux build tree as Wine's Z: drive shows it.
std::wstring WinePath(std::string_view unixPath);

// A fresh, empty folder for one test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    // The path of a name inside the folder.
    std::wstring operator/(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

private:
    std::wstring path_;
};

void WriteBytes(const std::wstring& path, std::string_view bytes);
std::string ReadBytes(const std::wstring& path);

// Waits for a process the test started and gives its exit code. The long guard only keeps a
// broken run from hanging forever; no test relies on it.
DWORD WaitForExit(HANDLE process);

// Starts a command line (program first) with the given standard handles, which must be
// inheritable (null: none).
UniqueHandleObject StartProcess(const std::wstring& commandLine, HANDLE input = nullptr, HANDLE output = nullptr);

// Another process that holds the file open, sharing nothing, for ms from the moment this returns,
// as a real-time scanner looks at a fresh file. The handle is that process's.
UniqueHandleObject HoldFileInAnotherProcess(const std::wstring& path, DWORD ms);

}  // namespace kelvane::testing
