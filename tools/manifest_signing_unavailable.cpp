// The Windows build of the tool has no cryptography library: it makes and reads pages, but
// signing, keys and signature checks are left to the Linux build.
#include "tools/manifest_signing.h"

#include <stdexcept>
#include <string>

namespace kelvane::publish {
namespace {

[[noreturn]] void RefuseHere(const std::string& what) {
    throw std::runtime_error(what + " needs the Linux build of kelvane-publish");
}

}  // namespace

std::unique_ptr<ManifestSigner> LoadManifestSigner(const std::filesystem::path&, std::string_view) {
    RefuseHere("signing (--sign)");
}

std::unique_ptr<SignatureVerifier> MakeSignatureVerifier(std::span<const PublicKey>) {
    RefuseHere("checking a signature (--public-key)");
}

bool IsPointOfP256(const PublicKey&) { RefuseHere("checking a key (check-key)"); }

PublicKey GenerateSigningKey(const std::filesystem::path&) { RefuseHere("keygen"); }

}  // namespace kelvane::publish
