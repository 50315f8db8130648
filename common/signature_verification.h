// ECDSA P-256 signatures verified with CNG, on plain bytes: what the bytes are a signature of,
// and which keys to trust, is for the callers to know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane {

// A public P-256 key as CNG imports it: X and Y of the curve point, 32 bytes each.
inline constexpr size_t kEcdsaP256PublicKeyBytes = 64;

// True when the signature (r then s, 64 bytes) over the SHA-256 digest verifies with the key by
// ECDSA P-256. A key that is no point of the curve verifies nothing.
bool SignatureVerifies(std::span<const uint8_t, kEcdsaP256PublicKeyBytes> publicKey, std::span<const uint8_t> sha256,
                       std::span<const uint8_t> signature);

}  // namespace kelvane
