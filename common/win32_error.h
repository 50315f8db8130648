// The failure of an operating-system call: the operation's name and GetLastError().
#pragma once

#include <windows.h>

#include <string>

#include "common/errors.h"

namespace kelvane {

class Win32Error : public DisplayableError {
public:
    explicit Win32Error(std::wstring operation, DWORD code = ::GetLastError());
    const std::wstring& operation() const noexcept { return operation_; }
    DWORD code() const noexcept { return code_; }

private:
    std::wstring operation_;
    DWORD code_;
};

// The system's own text for an error code, without a trailing line break; empty when unknown.
std::wstring SystemErrorText(DWORD code);

}  // namespace kelvane
