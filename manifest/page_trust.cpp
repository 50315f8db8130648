#include "manifest/page_trust.h"

#include <algorithm>

#include "common/file_digest.h"
#include "common/latin1.h"
#include "common/signature_verification.h"

namespace kelvane {
namespace {

PageTrust TrustOf(const ManifestSignature& signature, const std::vector<PublicKey>& trustedKeys) {
    if (signature.form == SignatureForm::Absent) return PageTrust::Absent;
    if (signature.form == SignatureForm::Malformed) return PageTrust::Malformed;
    const std::vector<uint8_t> digest = DigestOfBytes(NarrowLatin1(signature.signedText), DigestAlgorithm::Sha256);
    const std::vector<uint8_t> bytes = *BytesOfUpperHex(signature.signature, kSignatureBytes);
    const bool vouched = std::any_of(trustedKeys.begin(), trustedKeys.end(),
                                     [&](const PublicKey& key) { return SignatureVerifies(key, digest, bytes); });
    return vouched ? PageTrust::Valid : PageTrust::Invalid;
}

}  // namespace

PageSignatureCheck CheckPageSignature(std::wstring_view manifestText, const std::vector<PublicKey>& trustedKeys) {
    const ManifestSignature signature = ReadManifestSignature(manifestText);
    const PageTrust trust = TrustOf(signature, trustedKeys);
    return {trust, trust == PageTrust::Valid ? std::wstring(signature.sha256) : std::wstring()};
}

}  // namespace kelvane
