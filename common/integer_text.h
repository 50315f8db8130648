// The ordinary text-to-integer conversion of settings, version strings and the manifest:
// leading blanks and one sign are accepted, then decimal digits and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace kelvane {

template <class Char>
std::optional<int32_t> ParseInt32(std::basic_string_view<Char> text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == Char(' ') || text[i] == Char('\t'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) negative = text[i++] == Char('-');
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < Char('0') || text[i] > Char('9')) return std::nullopt;
        value = value * 10 + (text[i] - Char('0'));
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

inline std::optional<int32_t> ParseInt32(std::wstring_view text) { return ParseInt32<wchar_t>(text); }
inline std::optional<int32_t> ParseInt32(std::string_view text) { return ParseInt32<char>(text); }

// As ParseInt32, but a text that is no integer raises a ConversionError ("'%s' は整数ではありません").
int32_t ToInt32(std::wstring_view text);

}  // namespace kelvane
