/*
 * The delivered build's fault hook ignores the entry point and does nothing.
 */
#include "plugin/entry/injected_fault.h"

namespace kelvane {

void RaiseInjectedFault(const wchar_t*) {}

}  // namespace kelvane
