// The publisher's keys: ECDSA P-256 with SHA-256, signatures as r then s (32 bytes each, not
// DER) and public keys as X then Y, the forms the plug-in checks. Only the Linux build of the
// tool has the cryptography for this; in the Windows build every function here refuses with a
// message saying that the Linux build is needed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "manifest/manifest_signature.h"

namespace kelvane::publish {

using Signature = std::array<uint8_t, kSignatureBytes>;

// A private key, read from the publisher's key file.
class ManifestSigner {
public:
    virtual ~ManifestSigner() = default;
    virtual Signature Sign(std::string_view bytes) const = 0;
    virtual const PublicKey& PublicHalf() const = 0;
};

// One or more public keys, as the plug-in trusts them.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    // True when one of the keys verifies the signature over the bytes.
    virtual bool Verifies(std::string_view bytes, const Signature& signature) const = 0;
};

// Reads a PEM private key file; an encrypted one asks its pass phrase on the terminal. Throws
// std::runtime_error naming the option and the file unless it holds an ECDSA P-256 private key,
// saying so when the key is encrypted and its pass phrase could not be had.
std::unique_ptr<ManifestSigner> LoadManifestSigner(const std::filesystem::path& keyFile, std::string_view option);

// Throws std::runtime_error when a key is no point of the curve.
std::unique_ptr<SignatureVerifier> MakeSignatureVerifier(std::span<const PublicKey> keys);

// True when X and Y form a point of the P-256 curve; a key that is not verifies nothing.
bool IsPointOfP256(const PublicKey& key);

// Makes a new P-256 key and writes its private half as PEM into a file created for it, readable
// and writable by its owner only from the start. Refuses a path where anything exists, a link
// included. Gives the public half.
PublicKey GenerateSigningKey(const std::filesystem::path& keyFile);

}  // namespace kelvane::publish
