// The digest text of a file for the publisher: MD5 as 32 upper-case hexadecimal characters,
// the form the plug-in and the updater compare.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::publish {

// Throws std::runtime_error when the file cannot be read.
std::string DigestOfFile(const std::filesystem::path& path);

}  // namespace kelvane::publish
