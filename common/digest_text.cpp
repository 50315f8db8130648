/*
 * Classifies hexadecimal digest texts and writes bytes as upper-case hex. DigestAlgorithmNamedBy
 * uses IsHexadecimal and DigestSize to map a text's length to MD5 or SHA-256.
 */
#include "common/digest_text.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr wchar_t kUpperDigits[] = L"0123456789ABCDEF";

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }
bool IsLowerCaseLetter(wchar_t c) { return c >= L'a' && c <= L'z'; }

}  // namespace

// Any value other than Md5 counts as 32 bytes.
size_t DigestSize(DigestAlgorithm algorithm) { return algorithm == DigestAlgorithm::Md5 ? 16 : 32; }

bool IsHexadecimal(std::wstring_view text) { return std::all_of(text.begin(), text.end(), IsHexDigit); }

std::optional<DigestAlgorithm> DigestAlgorithmNamedBy(std::wstring_view digestText) {
    // A lower-case digit rejects the text, so "ab…" fails even where "AB…" of the same length
    // passes.
    if (!IsHexadecimal(digestText) || std::any_of(digestText.begin(), digestText.end(), IsLowerCaseLetter)) return std::nullopt;
    // Twice the byte size: 32 digits name MD5, 64 name SHA-256, and 40 name nothing.
    for (const DigestAlgorithm algorithm : {DigestAlgorithm::Md5, DigestAlgorithm::Sha256})
        if (digestText.size() == 2 * DigestSize(algorithm)) return algorithm;
    return std::nullopt;
}

std::wstring UpperHexText(std::span<const unsigned char> bytes) {
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        // High nibble first: byte 0x3C gives "3C".
        text += kUpperDigits[b >> 4];
        text += kUpperDigits[b & 0x0F];
    }
    return text;
}

}  // namespace kelvane
