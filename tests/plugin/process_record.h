// Where the library's test copy and the stand-in updater write which process ids they met, so
// that a test can match them: appended lines of the file that KELVANE_TEST_PROCESS_RECORD names,
// when its test sets it.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/unique_handle.h"

namespace kelvane {

inline void AppendProcessRecordLine(std::string_view line) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANE_TEST_PROCESS_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const UniqueFile file(
        ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kelvane
