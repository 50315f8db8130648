/*
 * Converts text between UTF-16 and a given code page with the two Win32 calls. Each conversion
 * calls once to learn the size, then again to fill a string of that size.
 */
#include "common/code_page_text.h"

#include "common/win32_error.h"

namespace kelvane {

std::wstring ToWide(std::string_view bytes, UINT codePage) {
    // An empty input returns at once, because a zero length from the size query is treated as a
    // failure below.
    if (bytes.empty()) return {};
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // A failure here, for example an unknown code page, raises a Win32Error.
    if (length <= 0) throw Win32Error(L"MultiByteToWideChar");
    std::wstring text(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

std::string ToCodePage(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    // WC_NO_BEST_FIT_CHARS keeps characters without an exact mapping from becoming look-alikes;
    // they take the default character instead.
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                             0, nullptr, nullptr);
    if (length <= 0) throw Win32Error(L"WideCharToMultiByte");
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                          nullptr, nullptr);
    return bytes;
}

}  // namespace kelvane
