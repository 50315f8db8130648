// The "FileVersion" string of a Windows program's version resource, read from the file's bytes on
// any system the way the plug-in reads the installed host's: the string table of the resource's
// first translation, the text turned into a VersionNumber.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::publish {

// The VersionNumber text (02700000 for "2, 70, 0, 0"), or nothing when the bytes are no program
// with a version resource holding that string. Throws std::runtime_error when the string is there
// but no version of four numbers.
std::optional<std::string> FileVersionNumberOfProgram(std::string_view bytes);

// The same for a file; throws std::runtime_error naming the option when it cannot be read.
std::optional<std::string> FileVersionNumberOfFile(const std::filesystem::path& path, std::string_view option);

}  // namespace kelvane::publish
