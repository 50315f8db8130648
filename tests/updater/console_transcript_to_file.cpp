// The updater's test copy appends every console line to the file that KELVANEW_TEST_TRANSCRIPT
// names, when its test sets it: the elevated part writes to a console of its own.
#include <windows.h>

#include "common/unique_handle.h"
#include "console.h"

namespace kelvane {

void KeepTranscriptLine(std::string_view bytes) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const UniqueFile file(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace kelvane
