// The publisher's signature inside a manifest text: a "sha256=" line with the installer's
// SHA-256 and, as the text's very last line, a "sig=" line with an ECDSA P-256 / SHA-256
// signature over everything before it. Both values are upper-case hexadecimal, and both lines
// come after every line that plug-ins without signatures read, so that those read a signed page
// exactly as an unsigned one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "manifest/update_manifest.h"

namespace kelvane {

inline constexpr size_t kSha256Bytes = 32;
// r and s of the signature, 32 bytes each, in this order (not DER).
inline constexpr size_t kSignatureBytes = 64;
// A public key: X and Y of the curve point, 32 bytes each.
inline constexpr size_t kPublicKeyBytes = 64;

using PublicKey = std::array<uint8_t, kPublicKeyBytes>;

// How the lines under a signature end, as every line of the page.
inline constexpr std::wstring_view kLineEnd = L"\r\n";

enum class SignatureForm {
    Absent,     // no line starts with either key
    Malformed,  // a line starts with one, but not as a signed text must end
    Present,
};

struct ManifestSignature {
    SignatureForm form = SignatureForm::Absent;
    // With Present: the signed text, from the start up to and including the CR LF before "sig=",
    // and the two values as written.
    std::wstring_view signedText;
    std::wstring_view sha256;
    std::wstring_view signature;
};

// Reads the signature lines of a decoded manifest text (every line ended by CR LF). Present
// only when the last line is "sig=" with 128 upper-case hexadecimal digits, the line before it
// "sha256=" with 64, each key at the start of its line, and no other line starts with either
// key; a trailing empty line means no signature line at the end. Keys elsewhere in a line (a
// mirror address's query, say) are not looked at.
ManifestSignature ReadManifestSignature(std::wstring_view manifestText);

// The lines of a manifest text without their CR LF; a text not ended by CR LF has a last line
// without.
std::vector<std::wstring_view> ManifestLines(std::wstring_view text);

// Upper-case hexadecimal of exactly size bytes; nothing otherwise.
std::optional<std::vector<uint8_t>> BytesOfUpperHex(std::wstring_view text, size_t size);

// The trusted public keys of the build setting: each as 128 upper-case hexadecimal digits (X then
// Y), separated by commas, blanks allowed around them; an empty setting trusts none. Raises
// std::invalid_argument naming the entry that is no key.
std::vector<PublicKey> ParseTrustedKeys(std::wstring_view setting);

}  // namespace kelvane
