// A program file's version resource.
#pragma once

#include <string>

namespace kelvane {

// The named string of the file's version resource (first translation only) as a VersionNumber
// text: empty when the file has no version resource or no such string. Raises a Win32Error
// when the version information cannot be read, a ConversionError when a field is no integer.
std::wstring ReadVersionNumber(const std::wstring& fileName, const std::wstring& stringName);

}  // namespace kelvane
