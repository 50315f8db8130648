// Digest texts: a file's digest written as upper-case hexadecimal, two digits per byte. Its
// length names the algorithm, so that a command line can carry either kind without a tag.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane {

enum class DigestAlgorithm { Md5, Sha256 };

// The digest's size in bytes: 16 for MD5, 32 for SHA-256.
size_t DigestSize(DigestAlgorithm algorithm);

// True when every character is a hexadecimal digit, in either case (true for an empty text).
bool IsHexadecimal(std::wstring_view text);

// The algorithm an upper-case hexadecimal text names by its length: 32 digits MD5, 64 SHA-256.
// Nothing for any other length, a lower-case digit or any other character.
std::optional<DigestAlgorithm> DigestAlgorithmNamedBy(std::wstring_view digestText);

// Two upper-case hexadecimal digits per byte, in order.
std::wstring UpperHexText(std::span<const unsigned char> bytes);

}  // namespace kelvane
