/*
 * Checks a manifest page's ECDSA P-256 signature with CNG. The signed text is narrowed to bytes,
 * hashed with SHA-256 and verified against each trusted key until one vouches for it. The result
 * tells an absent, malformed, valid or invalid signature apart, and carries the signature's sha256
 * text only when it is valid.
 */
#include "common/signature_check.h"

#include <algorithm>
#include <array>

#include "common/cng_handles.h"
#include "common/file_digest.h"
#include "common/latin1.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

// X and Y share the key's bytes equally; a P-256 coordinate is 32 bytes.
constexpr ULONG kCoordinateBytes = kPublicKeyBytes / 2;

// The key as CNG imports a public ECDSA P-256 key: its blob header, then X and Y.
std::array<uint8_t, sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeyBytes> PublicKeyBlob(const PublicKey& key) {
    std::array<uint8_t, sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeyBytes> blob{};
    // The header names the curve and the length of one coordinate, which CNG uses to split the
    // bytes that follow into X and Y.
    const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateBytes};
    std::copy_n(reinterpret_cast<const uint8_t*>(&header), sizeof header, blob.begin());
    std::copy(key.begin(), key.end(), blob.begin() + sizeof header);
    return blob;
}

PageTrust TrustOf(const ManifestSignature& signature, const std::vector<PublicKey>& trustedKeys) {
    if (signature.form == SignatureForm::Absent) return PageTrust::Absent;
    if (signature.form == SignatureForm::Malformed) return PageTrust::Malformed;
    // The text is hashed as Latin-1 bytes, one per character, so a character above 255 would hash
    // as "?".
    const std::vector<uint8_t> digest = DigestOfBytes(NarrowLatin1(signature.signedText), DigestAlgorithm::Sha256);
    // Only a signature that is neither absent nor malformed reaches this step, and that is what
    // the dereference relies on for the hex to decode to kSignatureBytes.
    const std::vector<uint8_t> bytes = *BytesOfUpperHex(signature.signature, kSignatureBytes);
    // Any one trusted key is enough; with an empty key list the page is Invalid, never Valid.
    const bool vouched = std::any_of(trustedKeys.begin(), trustedKeys.end(),
                                     [&](const PublicKey& key) { return SignatureVerifies(key, digest, bytes); });
    return vouched ? PageTrust::Valid : PageTrust::Invalid;
}

}  // namespace

bool SignatureVerifies(const PublicKey& key, std::span<const uint8_t> sha256, std::span<const uint8_t> signature) {
    UniqueAlgorithm algorithm;
    const NTSTATUS opened = ::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    // Failing to open the provider is a system fault and raises, whereas a key that CNG refuses to
    // import only counts as not verifying.
    if (opened < 0) throw Win32Error(L"BCryptOpenAlgorithmProvider", static_cast<DWORD>(opened));
    auto blob = PublicKeyBlob(key);
    UniqueKey publicKey;
    if (::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, publicKey.put(), blob.data(),
                              static_cast<ULONG>(blob.size()), 0) < 0)
        return false;
    // CNG reads both buffers without changing them; its signature only lacks the const.
    return ::BCryptVerifySignature(publicKey.get(), nullptr, const_cast<uint8_t*>(sha256.data()),
                                   static_cast<ULONG>(sha256.size()), const_cast<uint8_t*>(signature.data()),
                                   static_cast<ULONG>(signature.size()), 0) >= 0;
}

PageSignatureCheck CheckPageSignature(std::wstring_view manifestText, const std::vector<PublicKey>& trustedKeys) {
    const ManifestSignature signature = ReadManifestSignature(manifestText);
    const PageTrust trust = TrustOf(signature, trustedKeys);
    return {trust, trust == PageTrust::Valid ? std::wstring(signature.sha256) : std::wstring()};
}

}  // namespace kelvane
