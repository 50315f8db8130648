// Signed pages as the tests make them: the installer's SHA-256, DER written by the test itself,
// and the OpenSSL command line as the independent verifier of the tool's signatures.
#pragma once

#include <stdexcept>
#include <string>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "manifest/update_manifest.h"
#include "tests/publish/publish_tool_fixture.h"

namespace kelvane::publish_test {

// SHA-256 of "abc", the fixture's installer.
inline constexpr const char* kInstallerSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
// SubjectPublicKeyInfo of a P-256 key up to its point: id-ecPublicKey, prime256v1, a bit string.
inline constexpr const char* kP256PublicKeyPrefix = "3059301306072A8648CE3D020106082A8648CE3D030107034200";

inline std::string BytesOfHex(const std::string& hex) {
    const auto bytes = BytesOfUpperHex(WidenLatin1(hex), hex.size() / 2);
    if (!bytes) throw std::invalid_argument("no upper-case hexadecimal: " + hex);
    return std::string(bytes->begin(), bytes->end());
}

// DER written here rather than by OpenSSL, so that the tool's own conversion is not checked
// against itself: minimal, with a zero byte before a first byte whose top bit is set.
inline std::string DerInteger(std::string bytes) {
    while (bytes.size() > 1 && bytes[0] == '\0') bytes.erase(0, 1);
    if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(0, 1, '\0');
    return std::string{'\x02', static_cast<char>(bytes.size())} + bytes;
}

inline std::string DerSignature(const std::string& fixedWidthHex) {
    const std::string bytes = BytesOfHex(fixedWidthHex);
    const std::string body = DerInteger(bytes.substr(0, 32)) + DerInteger(bytes.substr(32));
    return std::string{'\x30', static_cast<char>(body.size())} + body;
}

class PublishSigningTest : public PublishToolTest {
protected:
    std::string ManifestTextOf(const std::string& page) {
        return NarrowLatin1(DecodeManifestPage(WidenLatin1(Read(page)), settings::kScramblerKey));
    }

    // The signature (r then s in hexadecimal) over the text, checked by the OpenSSL command line.
    void ExpectOpenSslVerifies(const std::string& signedText, const std::string& signature, const std::string& publicKey) {
        Write("public.der", BytesOfHex(kP256PublicKeyPrefix + ("04" + publicKey)));
        ASSERT_EQ(Run("openssl pkey -pubin -inform DER -in " + Path("public.der") + " -out " + Path("public.pem")).status, 0);
        Write("signed.txt", signedText);
        Write("signature.der", DerSignature(signature));
        const ToolRun verified = Run("openssl dgst -sha256 -verify " + Path("public.pem") + " -signature " +
                                     Path("signature.der") + " " + Path("signed.txt"));
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
        EXPECT_EQ(verified.out, "Verified OK\n");
    }

    // What inspect prints of an unsigned page before its signature line.
    static std::string FieldsOf(const std::string& out) {
        EXPECT_TRUE(out.ends_with("\nsignature=absent\n")) << out;
        return out.substr(0, out.rfind("signature="));
    }

    static std::string LastLine(const std::string& out) {
        const size_t start = out.rfind('\n', out.size() - 2);
        return out.substr(start == std::string::npos ? 0 : start + 1);
    }

    const std::string mirror = "--mirror http://r.example/,http://m.example/bk270.exe";
};

}  // namespace kelvane::publish_test
