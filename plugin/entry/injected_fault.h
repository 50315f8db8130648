// Test builds of the library fail on purpose in the entry point that the environment variable
// KELVANE_INJECT_FAULT names, to show that no failure leaves the plug-in. The delivered library
// links the version that does nothing.
#pragma once

namespace kelvane {

void RaiseInjectedFault(const wchar_t* entryPoint);

}  // namespace kelvane
