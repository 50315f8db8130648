// The updater's test copy appends every console line to the file that KELVANEW_TEST_TRANSCRIPT
// names, when its test sets it: the elevated part writes to a console of its own.
#include <windows.h>

#include "common/environment_variable.h"
#include "common/unique_handle.h"
#include "updater/console.h"

namespace kelvane {

void KeepTranscriptLine(std::string_view bytes) {
    const std::wstring path = EnvironmentVariable(L"KELVANEW_TEST_TRANSCRIPT");
    if (path.empty()) return;
    const UniqueFile file(
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace kelvane
