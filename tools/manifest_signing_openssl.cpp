// The publisher's keys with OpenSSL (the Linux build).
#include "tools/manifest_signing.h"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane::publish {
namespace {

// OpenSSL's name for the P-256 curve, used both to make keys and to recognise them.
constexpr const char* kCurveName = "prime256v1";
// The public key holds X then Y, so each coordinate takes half its bytes. r and s take the same
// width in a signature.
constexpr size_t kCoordinateBytes = kPublicKeyBytes / 2;
// The SEC 1 prefix for an uncompressed point. It goes before X and Y so that OpenSSL can import
// the raw key.
constexpr unsigned char kUncompressedPoint = 0x04;

// A deleter that calls the OpenSSL free function given as a template argument, so each unique_ptr
// type frees its object with the right function.
template <auto Free>
struct FreeWith {
    void operator()(auto* object) const noexcept { Free(object); }
};
using UniqueKey = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using UniqueKeyContext = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;
using UniqueDigestContext = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;
using UniqueBio = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using UniqueBigNumber = std::unique_ptr<BIGNUM, FreeWith<BN_free>>;
using UniqueEcdsaSignature = std::unique_ptr<ECDSA_SIG, FreeWith<ECDSA_SIG_free>>;

std::string OpenSslError() {
    // The oldest queued error is reported and the rest are cleared, so the next failure never
    // reports a stale error.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "no detail";
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

void Check(bool ok, const std::string& operation) {
    if (!ok) throw std::runtime_error(operation + " failed (OpenSSL: " + OpenSslError() + ")");
}

const unsigned char* BytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The key must be an EC key whose group name matches exactly, so keys on other curves are refused.
bool IsP256Key(EVP_PKEY* key) {
    std::array<char, 64> group{};
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC") && EVP_PKEY_get_group_name(key, group.data(), group.size(), &length) &&
           std::string_view(group.data(), length) == kCurveName;
}

// BN_bn2binpad pads with leading zeros to the full width, so a coordinate with leading zero bytes
// still fills its 32 bytes. A result other than that width throws.
void CopyCoordinate(EVP_PKEY* key, const char* name, uint8_t* out) {
    BIGNUM* raw = nullptr;
    Check(EVP_PKEY_get_bn_param(key, name, &raw), "reading the public key");
    const UniqueBigNumber coordinate(raw);
    Check(BN_bn2binpad(coordinate.get(), out, kCoordinateBytes) == kCoordinateBytes, "writing the public key");
}

PublicKey PublicHalfOf(EVP_PKEY* key) {
    PublicKey publicKey;
    CopyCoordinate(key, OSSL_PKEY_PARAM_EC_PUB_X, publicKey.data());
    CopyCoordinate(key, OSSL_PKEY_PARAM_EC_PUB_Y, publicKey.data() + kCoordinateBytes);
    return publicKey;
}

// Import checks that the point lies on the curve: null for a point off it.
UniqueKey ImportPublicHalf(const PublicKey& publicKey) {
    // The point is laid out as the prefix byte, then X, then Y.
    std::array<unsigned char, 1 + kPublicKeyBytes> point{kUncompressedPoint};
    std::copy(publicKey.begin(), publicKey.end(), point.begin() + 1);
    std::string group = kCurveName;
    // A size of 0 lets OpenSSL take the group name's own length.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group.data(), 0),
                           OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
                           OSSL_PARAM_construct_end()};
    const UniqueKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    const bool imported = context && EVP_PKEY_fromdata_init(context.get()) > 0 &&
                          EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
    // The error queue is cleared whether or not the import worked, so a refused point leaves no
    // error behind for OpenSslError.
    ERR_clear_error();
    return UniqueKey(imported ? key : nullptr);
}

UniqueKey KeyOfPublicHalf(const PublicKey& publicKey) {
    UniqueKey key = ImportPublicHalf(publicKey);
    if (!key) throw std::runtime_error("the public key is no point of the P-256 curve");
    return key;
}

// OpenSSL writes and reads ECDSA signatures as DER; the manifest carries r and s at full width.
Signature FixedWidthOf(const std::vector<unsigned char>& der) {
    // d2i_ECDSA_SIG moves the cursor forward, so a copy of the data pointer is passed instead of
    // the vector's own.
    const unsigned char* cursor = der.data();
    const UniqueEcdsaSignature parsed(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    Check(parsed != nullptr, "reading the signature");
    Signature signature;
    // r fills the first 32 bytes and s the next 32, each padded with leading zeros.
    Check(BN_bn2binpad(ECDSA_SIG_get0_r(parsed.get()), signature.data(), kCoordinateBytes) == kCoordinateBytes, "writing r");
    Check(BN_bn2binpad(ECDSA_SIG_get0_s(parsed.get()), signature.data() + kCoordinateBytes, kCoordinateBytes) == kCoordinateBytes,
          "writing s");
    return signature;
}

std::vector<unsigned char> DerOf(const Signature& signature) {
    UniqueBigNumber r(BN_bin2bn(signature.data(), kCoordinateBytes, nullptr));
    UniqueBigNumber s(BN_bin2bn(signature.data() + kCoordinateBytes, kCoordinateBytes, nullptr));
    const UniqueEcdsaSignature parsed(ECDSA_SIG_new());
    // ECDSA_SIG_set0 takes ownership only when it succeeds, so r and s are released only after
    // this check has passed.
    Check(r && s && parsed && ECDSA_SIG_set0(parsed.get(), r.get(), s.get()), "reading the signature");
    // The signature owns them now.
    (void)r.release();
    (void)s.release();
    // The first call only measures the DER. The second writes it and moves the cursor.
    const int size = i2d_ECDSA_SIG(parsed.get(), nullptr);
    Check(size > 0, "writing the signature as DER");
    std::vector<unsigned char> der(static_cast<size_t>(size));
    unsigned char* cursor = der.data();
    i2d_ECDSA_SIG(parsed.get(), &cursor);
    return der;
}

class OpenSslSigner final : public ManifestSigner {
public:
    // key_ is declared before publicHalf_, so it is set before PublicHalfOf reads it. Swapping
    // those fields would read a moved-from key.
    explicit OpenSslSigner(UniqueKey key) : key_(std::move(key)), publicHalf_(PublicHalfOf(key_.get())) {}

    Signature Sign(std::string_view bytes) const override {
        // The first EVP_DigestSign gives the largest DER size and the second the actual one, which
        // varies with r and s. The vector is cut to it before converting to the fixed width.
        const UniqueDigestContext context(EVP_MD_CTX_new());
        Check(context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) > 0, "signing");
        size_t size = 0;
        Check(EVP_DigestSign(context.get(), nullptr, &size, BytesOf(bytes), bytes.size()) > 0, "signing");
        std::vector<unsigned char> der(size);
        Check(EVP_DigestSign(context.get(), der.data(), &size, BytesOf(bytes), bytes.size()) > 0, "signing");
        der.resize(size);
        return FixedWidthOf(der);
    }

    const PublicKey& PublicHalf() const override { return publicHalf_; }

private:
    UniqueKey key_;
    PublicKey publicHalf_;
};

class OpenSslVerifier final : public SignatureVerifier {
public:
    // Every key is imported at construction, and one off the curve throws, so a verifier exists
    // only when all its keys are points of P-256.
    explicit OpenSslVerifier(std::span<const PublicKey> keys) {
        for (const PublicKey& key : keys) keys_.push_back(KeyOfPublicHalf(key));
    }

    bool Verifies(std::string_view bytes, const Signature& signature) const override {
        // The DER is built once and tried against each key in order; the search stops at the first
        // key that verifies.
        const std::vector<unsigned char> der = DerOf(signature);
        return std::any_of(keys_.begin(), keys_.end(), [&](const UniqueKey& key) { return VerifiesWith(key.get(), bytes, der); });
    }

private:
    static bool VerifiesWith(EVP_PKEY* key, std::string_view bytes, const std::vector<unsigned char>& der) {
        const UniqueDigestContext context(EVP_MD_CTX_new());
        Check(context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) > 0, "verifying");
        // Only a result of 1 counts. Any other result is taken as not verified rather than thrown.
        const bool verified = EVP_DigestVerify(context.get(), der.data(), der.size(), BytesOf(bytes), bytes.size()) == 1;
        ERR_clear_error();  // a signature that does not verify is an answer, not a failure
        return verified;
    }

    std::vector<UniqueKey> keys_;
};

// The key file while it is written: created exclusively, owner-only from the first moment, and
// removed again unless the whole key made it in.
class NewKeyFile {
public:
    explicit NewKeyFile(const std::filesystem::path& path)
        : path_(path), descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR)) {
        // When the constructor throws, no destructor runs, so a file that was already there is
        // never unlinked.
        if (descriptor_ < 0 && errno == EEXIST)
            throw std::runtime_error(path.string() + " exists already: keygen never replaces a key");
        if (descriptor_ < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    ~NewKeyFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
        // The file is removed unless Keep completed, so a failed write or close leaves no partial
        // key behind.
        if (!kept_) ::unlink(path_.c_str());
    }
    NewKeyFile(const NewKeyFile&) = delete;
    NewKeyFile& operator=(const NewKeyFile&) = delete;

    void Write(EVP_PKEY* key) {
        // The umask may have taken the owner's own rights away.
        Check(::fchmod(descriptor_, S_IRUSR | S_IWUSR) == 0, "setting the key file's mode");
        const UniqueBio bio(BIO_new_fd(descriptor_, BIO_NOCLOSE));
        Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) && BIO_flush(bio.get()) > 0,
              "writing " + path_.string());
    }

    void Keep() {
        // The descriptor is marked closed before close is called, so the destructor never closes
        // it twice. A failing close throws before kept_ is set, and the file is then removed.
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0) throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
        kept_ = true;
    }

private:
    std::filesystem::path path_;
    int descriptor_;
    bool kept_ = false;
};

// Both PEM forms of an encrypted private key say so in their first lines.
bool IsEncryptedPem(const std::filesystem::path& keyFile) {
    // At most the first 512 bytes are read. A file that cannot be read gives an empty head and
    // counts as not encrypted.
    std::ifstream file(keyFile, std::ios::binary);
    std::string head(512, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    return head.find("ENCRYPTED") != std::string::npos;
}

}  // namespace

std::unique_ptr<ManifestSigner> LoadManifestSigner(const std::filesystem::path& keyFile, std::string_view option) {
    const std::string named = std::string(option) + " " + keyFile.string();
    const UniqueBio bio(BIO_new_file(keyFile.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        throw std::runtime_error(named + " cannot be opened: " + std::strerror(errno));
    }
    // With no pass-phrase callback given, OpenSSL falls back on its default prompt on the terminal
    // for an encrypted key.
    UniqueKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    // Encryption is looked into only after the read has failed. A readable key never reaches this
    // test.
    if (!key && IsEncryptedPem(keyFile))
        throw std::runtime_error(named +
                                 " is encrypted: its pass phrase is asked on a terminal, and none was given there. Run "
                                 "kelvane-publish from a terminal and type the pass phrase when asked");
    // A key of any other type or curve gets the same refusal as a file holding no key at all.
    if (!key || !IsP256Key(key.get())) throw std::runtime_error(named + " holds no ECDSA P-256 private key in PEM");
    return std::make_unique<OpenSslSigner>(std::move(key));
}

std::unique_ptr<SignatureVerifier> MakeSignatureVerifier(std::span<const PublicKey> keys) {
    return std::make_unique<OpenSslVerifier>(keys);
}

// Import failing is taken as off the curve; no exception leaves this function.
bool IsPointOfP256(const PublicKey& key) { return ImportPublicHalf(key) != nullptr; }

PublicKey GenerateSigningKey(const std::filesystem::path& keyFile) {
    // The key is made before the file is created, so a failure to make it leaves nothing on disk.
    // The public half is given only after the file has been kept.
    const UniqueKey key(EVP_EC_gen(kCurveName));
    Check(key != nullptr, "making a P-256 key");
    NewKeyFile file(keyFile);
    file.Write(key.get());
    file.Keep();
    return PublicHalfOf(key.get());
}

}  // namespace kelvane::publish
