/*
 * Splits manifest text into lines at kLineEnd and reads the signature that closes it. The text
 * must end with a "sha256=" line followed by a signature line, each exactly upper-case hex of its
 * set byte count, and no other such line may appear anywhere. The signed text is everything up to
 * and including the sha256 line's line end. BytesOfUpperHex is the hex reader for these lines and
 * for the trusted-key setting.
 */
#include "manifest/manifest_signature.h"

#include <algorithm>
#include <stdexcept>

#include "common/ascii_text.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

int UpperHexDigit(wchar_t c) {
    // Lower-case digits give -1, so "a3" is refused while "A3" is accepted.
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool IsSignatureLine(std::wstring_view line) { return line.starts_with(kSha256Key) || line.starts_with(kSignatureKey); }

bool IsUpperHexOfBytes(std::wstring_view text, size_t size) { return BytesOfUpperHex(text, size).has_value(); }

}  // namespace

std::vector<std::wstring_view> ManifestLines(std::wstring_view text) {
    std::vector<std::wstring_view> lines;
    // Empty text gives no lines, and a final line end adds no empty last line. "a", then a line
    // end, a line end and "b", gives "a", "" and "b".
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find(kLineEnd, start);
        if (end == std::wstring_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + kLineEnd.size();
    }
    return lines;
}

ManifestSignature ReadManifestSignature(std::wstring_view manifestText) {
    const std::vector<std::wstring_view> lines = ManifestLines(manifestText);
    const auto signatureLines = std::count_if(lines.begin(), lines.end(), IsSignatureLine);
    // Text with no signature line at all gets the default-constructed result.
    if (signatureLines == 0) return {};
    const ManifestSignature malformed{SignatureForm::Malformed, {}, {}, {}};
    // Requiring the final line end makes the signature line complete, which the length arithmetic
    // below relies on.
    if (signatureLines != 2 || lines.size() < 2 || !manifestText.ends_with(kLineEnd)) return malformed;
    const std::wstring_view sha256Line = lines[lines.size() - 2];
    const std::wstring_view signatureLine = lines.back();
    if (!sha256Line.starts_with(kSha256Key) || !signatureLine.starts_with(kSignatureKey)) return malformed;
    const std::wstring_view sha256 = sha256Line.substr(kSha256Key.size());
    const std::wstring_view signature = signatureLine.substr(kSignatureKey.size());
    if (!IsUpperHexOfBytes(sha256, kSha256Bytes) || !IsUpperHexOfBytes(signature, kSignatureBytes)) return malformed;
    // For example, text of 500 characters with a 140-character signature line and a 2-character
    // line end keeps the first 358 characters.
    const size_t signedLength = manifestText.size() - signatureLine.size() - kLineEnd.size();
    return {SignatureForm::Present, manifestText.substr(0, signedLength), sha256, signature};
}

std::optional<std::vector<uint8_t>> BytesOfUpperHex(std::wstring_view text, size_t size) {
    if (text.size() != size * 2) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        const int high = UpperHexDigit(text[2 * i]), low = UpperHexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "A3" becomes 0xA3.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::vector<PublicKey> ParseTrustedKeys(std::wstring_view setting) {
    std::vector<PublicKey> keys;
    // Entries are separated by commas, with blanks and controls trimmed from each. A blank
    // remainder ends the loop, so "K1, K2," yields two keys, while an empty entry between two
    // commas throws.
    while (!TrimBlanksAndControls(setting).empty()) {
        const size_t comma = setting.find(L',');
        const std::wstring_view entry = TrimBlanksAndControls(setting.substr(0, comma));
        const auto bytes = BytesOfUpperHex(entry, kPublicKeyBytes);
        // The message names the offending entry in UTF-8.
        if (!bytes) throw std::invalid_argument("not a public key (128 upper-case hexadecimal digits): " + ToUtf8(entry));
        PublicKey& key = keys.emplace_back();
        std::copy(bytes->begin(), bytes->end(), key.begin());
        setting = comma == std::wstring_view::npos ? std::wstring_view() : setting.substr(comma + 1);
    }
    return keys;
}

}  // namespace kelvane
