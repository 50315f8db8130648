#include "common/environment_variable.h"

#include <windows.h>

namespace kelvane {

std::wstring EnvironmentVariable(const wchar_t* name) {
    std::wstring value;
    // The size asked for first may be outgrown by another thread setting the variable meanwhile.
    for (DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0); size > value.size();
         size = ::GetEnvironmentVariableW(name, nullptr, 0)) {
        value.resize(size);
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
        if (length < size) {
            value.resize(length);
            return value;
        }
    }
    return {};
}

}  // namespace kelvane
