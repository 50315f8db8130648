/*
 * Decides whether a decoded manifest page carries a valid publisher signature and, when it does,
 * returns the installer digest that the signature covers.
 */
#include "manifest/page_trust.h"

#include "common/file_digest.h"
#include "common/signature_verification.h"
#include "manifest/key_delegation.h"

namespace kelvane {
namespace {

// Hashes the bytes with SHA-256 and checks the signature over that digest; this is the check
// handed to FindPageSigner.
bool CngVerifies(const PublicKey& key, std::string_view bytes, std::span<const uint8_t> signature) {
    return SignatureVerifies(key, DigestOfBytes(bytes, DigestAlgorithm::Sha256), signature);
}

}  // namespace

PageSignatureCheck CheckPageSignature(std::wstring_view manifestText, const std::vector<PublicKey>& trustedKeys, UtcSeconds now) {
    const ManifestSignature signature = ReadManifestSignature(manifestText);
    if (signature.form == SignatureForm::Absent) return {PageTrust::Absent, {}};
    if (signature.form == SignatureForm::Malformed) return {PageTrust::Malformed, {}};
    if (FindPageSigner(manifestText, signature, trustedKeys, now, CngVerifies).kind == PageSignerKind::None)
        return {PageTrust::Invalid, {}};
    // Copies the digest, because signature.sha256 is a view into manifestText.
    return {PageTrust::Valid, std::wstring(signature.sha256)};
}

}  // namespace kelvane
