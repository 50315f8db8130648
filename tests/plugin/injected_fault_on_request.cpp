// The fault hook of the test copy of the library: throws in the entry point that
// KELVANE_INJECT_FAULT names.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "plugin/entry/injected_fault.h"

namespace kelvane {

void RaiseInjectedFault(const wchar_t* entryPoint) {
    wchar_t requested[64] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANE_INJECT_FAULT", requested, 64);
    if (length == 0 || length >= 64 || std::wstring(requested) != entryPoint) return;
    throw std::runtime_error("injected fault");
}

}  // namespace kelvane
