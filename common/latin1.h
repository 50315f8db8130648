// Bytes and characters one for one, as the manifest and the stored password take them.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Every byte becomes the character with the same code.
inline std::wstring WidenLatin1(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (const char b : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(b));
    return text;
}

// Every character with a code up to 255 becomes that byte; any other becomes "?".
inline std::string NarrowLatin1(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        bytes += code <= 0xFF ? static_cast<char>(code) : '?';
    }
    return bytes;
}

}  // namespace kelvane
