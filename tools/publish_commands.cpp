/*
 * Holds what the commands share: the current time, key text for messages, warnings on standard
 * error, and turning --public-key into checked keys. PublicKeysOf rethrows each parsing or curve
 * failure as std::runtime_error prefixed with the option's name, the form main prints.
 */
#include "tools/publish_commands.h"

#include <ctime>
#include <iostream>
#include <stdexcept>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "tools/manifest_signing.h"

namespace kelvane::publish {

UtcSeconds Now() { return static_cast<UtcSeconds>(std::time(nullptr)); }

std::string HexOf(const PublicKey& key) { return NarrowLatin1(UpperHexText(key)); }
// 16 digits are the key's first 8 bytes.
std::string ShortHex(const PublicKey& key) { return HexOf(key).substr(0, 16) + "..."; }

// Flushed so that the warning appears before any later output of the command.
void Warn(const std::string& text) { std::cerr << "kelvane-publish: warning: " << text << "\n" << std::flush; }

std::vector<PublicKey> PublicKeysOf(const Arguments& arguments) {
    const auto setting = arguments.One("public-key");
    if (!setting) return {};
    std::vector<PublicKey> keys;
    try {
        keys = ParseTrustedKeys(WidenLatin1(*setting));
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("--public-key: ") + e.what());
    }
    // A setting that parses to no key is refused, so a command given --public-key never goes on
    // without one.
    if (keys.empty()) throw std::runtime_error("--public-key names no key: give the release's KELVANE_TRUSTED_KEYS");
    try {
        MakeSignatureVerifier(keys);  // refuses a key off the curve before anything is read
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("--public-key: ") + e.what());
    }
    return keys;
}

}  // namespace kelvane::publish
