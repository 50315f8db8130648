// The folders the shell names by number.
#pragma once

#include <string>

namespace kelvane {

// The shell folder of a CSIDL number (26 = the user's roaming application data), ending with
// "\". Not created when missing; just "\" when the shell cannot name it.
std::wstring GetSpecialFolder(int csidl);

}  // namespace kelvane
