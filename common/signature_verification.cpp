#include "common/signature_verification.h"

#include <algorithm>
#include <array>

#include "common/cng_handles.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

constexpr ULONG kCoordinateBytes = kEcdsaP256PublicKeyBytes / 2;

using PublicKeyBlob = std::array<uint8_t, sizeof(BCRYPT_ECCKEY_BLOB) + kEcdsaP256PublicKeyBytes>;

// The key as CNG imports a public ECDSA P-256 key: its blob header, then X and Y.
PublicKeyBlob BlobOf(std::span<const uint8_t, kEcdsaP256PublicKeyBytes> key) {
    PublicKeyBlob blob{};
    const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateBytes};
    std::copy_n(reinterpret_cast<const uint8_t*>(&header), sizeof header, blob.begin());
    std::copy(key.begin(), key.end(), blob.begin() + sizeof header);
    return blob;
}

}  // namespace

bool SignatureVerifies(std::span<const uint8_t, kEcdsaP256PublicKeyBytes> publicKey, std::span<const uint8_t> sha256,
                       std::span<const uint8_t> signature) {
    UniqueAlgorithm algorithm;
    const NTSTATUS opened = ::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    if (opened < 0) throw Win32Error(L"BCryptOpenAlgorithmProvider", static_cast<DWORD>(opened));
    auto blob = BlobOf(publicKey);
    UniqueKey key;
    if (::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.put(), blob.data(),
                              static_cast<ULONG>(blob.size()), 0) < 0)
        return false;
    // CNG reads both buffers without changing them; its signature only lacks the const.
    return ::BCryptVerifySignature(key.get(), nullptr, const_cast<uint8_t*>(sha256.data()), static_cast<ULONG>(sha256.size()),
                                   const_cast<uint8_t*>(signature.data()), static_cast<ULONG>(signature.size()), 0) >= 0;
}

}  // namespace kelvane
