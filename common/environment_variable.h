// The one way the stand-ins and test copies read their environment.
#pragma once

#include <string>

namespace kelvane {

// The variable's value, however long; empty when it is not set.
std::wstring EnvironmentVariable(const wchar_t* name);

}  // namespace kelvane
