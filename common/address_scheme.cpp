/*
 * Reads the scheme at the front of an address as the ASCII characters before its first colon.
 * SchemeBeforeSlashes builds on SchemeOf and also requires "://" after it, and IsWebScheme
 * compares a scheme ignoring ASCII case.
 */
#include "common/address_scheme.h"

#include <algorithm>

#include "common/ascii_text.h"

namespace kelvane {
namespace {

constexpr bool IsSchemeCharacter(wchar_t c) noexcept {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' ||
           c == L'.';
}

}  // namespace

std::wstring_view SchemeOf(std::wstring_view address) noexcept {
    const std::wstring_view scheme = address.substr(0, std::min(address.find(L':'), address.size()));
    if (scheme.size() == address.size() || !std::all_of(scheme.begin(), scheme.end(), IsSchemeCharacter)) return {};
    return scheme;
}

std::wstring_view SchemeBeforeSlashes(std::wstring_view address) noexcept {
    const std::wstring_view scheme = SchemeOf(address);
    // When SchemeOf finds nothing, the whole address is tested for "://", and the result is still
    // empty.
    return address.substr(scheme.size()).starts_with(L"://") ? scheme : std::wstring_view();
}

bool IsWebScheme(std::wstring_view scheme) noexcept {
    return EqualsIgnoringAsciiCase(scheme, L"http") || EqualsIgnoringAsciiCase(scheme, L"https");
}

}  // namespace kelvane
