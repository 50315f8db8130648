// The digest text of a file for the publisher: MD5 (or SHA-256) as upper-case hexadecimal
// characters, the form the plug-in and the updater compare.
#pragma once

#include <filesystem>
#include <string>

#include "common/digest_text.h"

namespace kelvane::publish {

// Throws std::runtime_error when the file cannot be read.
std::string DigestOfFile(const std::filesystem::path& path, DigestAlgorithm algorithm = DigestAlgorithm::Md5);

}  // namespace kelvane::publish
