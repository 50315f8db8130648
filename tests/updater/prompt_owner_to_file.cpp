// The updater's test copy writes the elevation prompt's owner to the file that
// KELVANEW_TEST_PROMPT_OWNER names, when its test sets it: "<window> <process id>" in decimal,
// the window's process read while the window still exists.
#include <windows.h>

#include <string>

#include "common/environment_variable.h"
#include "common/unique_handle.h"
#include "updater/prompt_owner.h"

namespace kelvane {

void KeepPromptOwner(HWND owner) {
    const std::wstring path = EnvironmentVariable(L"KELVANEW_TEST_PROMPT_OWNER");
    if (path.empty()) return;
    DWORD processId = 0;
    if (owner) ::GetWindowThreadProcessId(owner, &processId);
    const std::string line = std::to_string(reinterpret_cast<uintptr_t>(owner)) + " " + std::to_string(processId) + "\n";
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace kelvane
