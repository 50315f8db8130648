// The fault hook of the test copy of the library: throws in the entry point that
// KELVANE_INJECT_FAULT names.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/environment_variable.h"
#include "plugin/entry/injected_fault.h"

namespace kelvane {

void RaiseInjectedFault(const wchar_t* entryPoint) {
    if (EnvironmentVariable(L"KELVANE_INJECT_FAULT") != entryPoint) return;
    throw std::runtime_error("injected fault");
}

}  // namespace kelvane
