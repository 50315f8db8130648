// The proxy password as the settings file stores it: one byte per character (codes above 255
// become "?"), protected for the current user by the system's data protection, then Base64.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// "" for "". A failure of the protection raises a DisplayableError: the password is never
// written in a readable form instead.
std::wstring ProtectPassword(std::wstring_view password);

struct StoredPassword {
    std::wstring password;
    bool damaged = false;  // protected once, but no longer unprotects: the password is empty
};

// The reverse. A value without the protection's own header is the Base64 form of the plain
// password that older settings files hold; one with it that no longer unprotects (cut short,
// say, or written by another user) is damaged, never taken as the password. Never fails.
StoredPassword UnprotectPassword(std::wstring_view stored);

}  // namespace kelvane
