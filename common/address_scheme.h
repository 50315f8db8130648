// The scheme an address starts with, read one way for every address the products take: the
// page's and the mirrors' addresses, a server's redirects, the system's proxy entries and the
// read-me link.
#pragma once

#include <string_view>

namespace kelvane {

// The text before the address's first ':' when it names a scheme (ASCII letters, digits, '+',
// '-' and '.'), as written; empty when the address names none.
std::wstring_view SchemeOf(std::wstring_view address) noexcept;

// The scheme of an address that goes on with "://" after it, as written; empty otherwise.
std::wstring_view SchemeBeforeSlashes(std::wstring_view address) noexcept;

// "http" or "https", in any case.
bool IsWebScheme(std::wstring_view scheme) noexcept;

}  // namespace kelvane
