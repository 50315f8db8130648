// The proxy password as the settings file stores it: one byte per character (codes above 255
// become "?"), protected for the current user by the system's data protection, then Base64.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// "" for "". A failure of the protection raises a DisplayableError: the password is never
// written in a readable form instead.
std::wstring ProtectPassword(std::wstring_view password);

// The reverse; a value that does not unprotect is taken as the Base64 form of the plain
// password, so older values still read. Never fails.
std::wstring UnprotectPassword(std::wstring_view stored);

}  // namespace kelvane
