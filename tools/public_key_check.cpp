/*
 * Checks a comma-separated key setting before a build trusts it. EntriesOf splits the setting into
 * every entry, empty ones kept. FaultOfKeySetting hands each entry to FaultOfKey in turn, stops at
 * the first fault and puts the key's position from 1 in front of it. FaultOfKey tests emptiness,
 * length and digits before anything else, so the hexadecimal decoding and the curve test only ever
 * see well-formed text.
 */
#include "tools/public_key_check.h"

#include <algorithm>
#include <vector>

#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "tools/manifest_signing.h"

namespace kelvane::publish {
namespace {

// Two hexadecimal digits for each byte of the key.
constexpr size_t kPublicKeyDigits = 2 * kPublicKeyBytes;

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> FaultOfKey(std::string_view key) {
    if (key.empty()) return "is empty";
    if (key.size() != kPublicKeyDigits)
        return "has " + std::to_string(key.size()) + " characters, not " + std::to_string(kPublicKeyDigits);
    const auto stray = std::find_if_not(key.begin(), key.end(), IsUpperHexDigit);
    if (stray != key.end()) return "holds '" + std::string(1, *stray) + "', which is no upper-case hexadecimal digit";
    // Dereferenced without a test because the checks above leave only text of exactly
    // kPublicKeyDigits upper-case digits.
    const std::vector<uint8_t> bytes = *BytesOfUpperHex(WidenLatin1(key), kPublicKeyBytes);
    PublicKey publicKey;
    std::copy(bytes.begin(), bytes.end(), publicKey.begin());
    if (!IsPointOfP256(publicKey)) return "is no point of the P-256 curve";
    return std::nullopt;
}

// Every entry between commas, empty ones included: "A,,B" has three.
std::vector<std::string_view> EntriesOf(std::string_view setting) {
    std::vector<std::string_view> entries;
    for (size_t start = 0;;) {
        // With no comma left, comma is npos and comma - start is a huge count that substr clamps
        // to the rest of the text. "A,,B" gives "A", then "" (start 2, comma 2), then "B". An
        // empty setting gives one empty entry, reported as "key 1 is empty".
        const size_t comma = setting.find(',', start);
        entries.push_back(setting.substr(start, comma - start));
        if (comma == std::string_view::npos) return entries;
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::string> FaultOfKeySetting(std::string_view setting) {
    const std::vector<std::string_view> keys = EntriesOf(setting);
    for (size_t i = 0; i < keys.size(); ++i)
        if (const auto fault = FaultOfKey(keys[i])) return "key " + std::to_string(i + 1) + " " + *fault;
    return std::nullopt;
}

}  // namespace kelvane::publish
