// A version's four fields as one comparable number: each field in decimal with at least two
// digits, joined without separators (2, 65, 3, 0 gives 02650300).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

using VersionFields = std::array<int32_t, 4>;

// The fields formatted as "%.2d%.2d%.2d%.2d". A field of 100 or more takes the digits it needs.
std::wstring FormatVersionNumber(const VersionFields& fields);

// Splits a version-resource text such as "2, 65, 3, 0" into its four fields. Fields 1 to 3 end
// at their ","; the text after each "," is trimmed of blanks and control characters; field 4 is
// the whole trimmed rest. An empty or non-integer field raises a ConversionError, which also
// covers fewer than four fields, "." as separator and more than four fields.
VersionFields SplitVersionFields(std::wstring_view text);

// SplitVersionFields followed by FormatVersionNumber.
std::wstring VersionNumberFromText(std::wstring_view text);

}  // namespace kelvane
