// Base64 of the standard alphabet with "=" fill, as the manifest block and the stored password use it.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Standard alphabet, the last group of four filled up with "=", on one line.
std::string EncodeBase64(std::string_view bytes);

// Lenient decoding that never fails: characters are taken in groups of four, a trailing group
// of fewer than four is ignored, each "=" in the last group drops one byte, and a character
// outside the alphabet counts as zero bits.
std::string DecodeBase64(std::string_view text);

}  // namespace kelvane
