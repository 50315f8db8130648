/*
 * Wraps a CNG ECDSA P-256 key pair, generated in the constructor, and builds the signed manifest
 * pages the tests need. Signing works in layers: Sign appends the page claim lines,
 * SignWithClaimLines appends the sha256 line and signs everything so far through SignatureOf, and
 * SignDelegated puts a line from DelegationLineFor between the claims and the sha256 line. Any CNG
 * failure becomes a std::runtime_error through Require.
 */
#include "tests/support/test_publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "build_settings.h"
#include "common/digest_text.h"
#include "common/file_digest.h"
#include "common/latin1.h"
#include "common/utf8_text.h"
#include "manifest/key_delegation.h"

namespace kelvane::testing {
namespace {

// NTSTATUS values below zero are errors; success and warning codes pass.
void Require(NTSTATUS status, const char* operation) {
    if (status < 0) throw std::runtime_error(std::string(operation) + " failed");
}

}  // namespace

TestPublisher::TestPublisher() {
    Require(::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
            "BCryptOpenAlgorithmProvider");
    Require(::BCryptGenerateKeyPair(algorithm_.get(), key_.put(), 256, 0), "BCryptGenerateKeyPair");
    // The key pair must be finalized before it can be exported or used to sign.
    Require(::BCryptFinalizeKeyPair(key_.get(), 0), "BCryptFinalizeKeyPair");
}

std::wstring TestPublisher::PublicKeyText() const {
    // An ECC public blob is the BCRYPT_ECCKEY_BLOB header followed by X and Y, 32 bytes each for
    // P-256, so the 64 bytes after the header are the key.
    std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    ULONG size = 0;
    Require(::BCryptExportKey(key_.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(), static_cast<ULONG>(blob.size()), &size, 0),
            "BCryptExportKey");
    return UpperHexText(std::span(blob).subspan(sizeof(BCRYPT_ECCKEY_BLOB), 64));
}

// Goes through the same parser as the trusted-key text, so the test's key is read the way that
// text is.
PublicKey TestPublisher::Key() const { return ParseTrustedKeys(PublicKeyText()).front(); }

std::string TestPublisher::SignatureOf(std::string_view signedText) const {
    std::vector<uint8_t> digest = DigestOfBytes(signedText, DigestAlgorithm::Sha256);
    // A P-256 signature is r and s, 32 bytes each, which gives 128 hexadecimal digits.
    std::vector<unsigned char> signature(64);
    ULONG size = 0;
    Require(::BCryptSignHash(key_.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()), signature.data(),
                             static_cast<ULONG>(signature.size()), &size, 0),
            "BCryptSignHash");
    return ToUtf8(UpperHexText(signature));
}

PageClaims TestPublisher::CurrentClaims() {
    // 30 * 24 * 3600 = 2,592,000 seconds.
    constexpr UtcSeconds kThirtyDays = 30 * 24 * 3600;
    return {.serial = 1000, .product = settings::kProduct, .expires = std::time(nullptr) + kThirtyDays};
}

std::string TestPublisher::Sign(std::string_view manifestText, std::string_view installerSha256) const {
    return Sign(manifestText, installerSha256, CurrentClaims());
}

std::string TestPublisher::Sign(std::string_view manifestText, std::string_view installerSha256, const PageClaims& claims) const {
    return SignWithClaimLines(std::string(manifestText) + ToUtf8(PageClaimLines(claims)), installerSha256);
}

std::string TestPublisher::SignWithClaimLines(std::string_view manifestText, std::string_view installerSha256) const {
    // The sha256 line is part of the signed text, so changing the installer digest afterwards
    // leaves a signature that no longer matches.
    const std::string signedText = std::string(manifestText) + "sha256=" + std::string(installerSha256) + "\r\n";
    return signedText + "sig=" + SignatureOf(signedText) + "\r\n";
}

std::string TestPublisher::DelegationLineFor(const TestPublisher& delegate, std::wstring_view product, UtcSeconds expires) const {
    KeyDelegation delegation{delegate.Key(), std::wstring(product), expires, {}};
    // The signature comes back as hexadecimal text; it is turned back into kSignatureBytes raw
    // bytes to fill the delegation's signature field.
    const auto signature =
        BytesOfUpperHex(WidenLatin1(SignatureOf(DelegationSignedBytes(delegation.key, product, expires))), kSignatureBytes);
    std::copy(signature->begin(), signature->end(), delegation.signature.begin());
    return ToUtf8(std::wstring(kDelegationKey) + DelegationValue(delegation)) + "\r\n";
}

std::string TestPublisher::SignDelegated(std::string_view manifestText, std::string_view installerSha256,
                                         std::string_view delegationLine, const PageClaims& claims) const {
    return SignWithClaimLines(std::string(manifestText) + ToUtf8(PageClaimLines(claims)) + std::string(delegationLine),
                              installerSha256);
}

}  // namespace kelvane::testing
