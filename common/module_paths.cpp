/*
 * Module paths: the module holding this code is found from the address of one of its own
 * functions. Its file name is read into a buffer that grows until the whole name fits.
 */
#include "common/module_paths.h"

#include <windows.h>

#include "common/win32_error.h"

namespace kelvane {
namespace {

HMODULE ModuleOfThisCode(DWORD flags) noexcept {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    return module;
}

std::wstring ModuleFileName(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw Win32Error(L"GetModuleFileNameW");
        // A length equal to the buffer size means the name was cut, so the buffer doubles and the
        // read repeats: 260, 520, 1040 characters.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring ProcessExecutablePath() { return ModuleFileName(nullptr); }

void PinThisModule() noexcept { ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_PIN); }

std::wstring GetModulePath() { return ModuleFileName(ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)); }

}  // namespace kelvane
