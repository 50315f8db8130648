#include "common/module_paths.h"

#include <windows.h>

#include <cwchar>

#include "common/code_page_text.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

constexpr DWORD kModulePathCapacity = 260;

HMODULE ModuleOfThisCode(DWORD flags) noexcept {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    return module;
}

}  // namespace

std::wstring ProcessExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw Win32Error(L"GetModuleFileNameW");
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void PinThisModule() noexcept { ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_PIN); }

std::wstring GetModulePath() {
    const HMODULE module = ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    wchar_t buffer[kModulePathCapacity] = {};
    ::GetModuleFileNameW(module, buffer, kModulePathCapacity);
    return ToWide(ToCodePage(std::wstring(buffer, ::wcsnlen(buffer, kModulePathCapacity)), CP_ACP), CP_ACP);
}

}  // namespace kelvane
