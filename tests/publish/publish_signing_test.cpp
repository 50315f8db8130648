// Signed pages: keys made at run time in the test's folder, signatures held against the OpenSSL
// command line in both directions.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <regex>
#include <string>

#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "manifest/update_manifest.h"
#include "tests/publish/publish_tool_fixture.h"

namespace kelvane::publish_test {
namespace {

// SHA-256 of "abc", the fixture's installer.
constexpr const char* kInstallerSha256 = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
// SubjectPublicKeyInfo of a P-256 key up to its point: id-ecPublicKey, prime256v1, a bit string.
constexpr const char* kP256PublicKeyPrefix = "3059301306072A8648CE3D020106082A8648CE3D030107034200";

std::string BytesOfHex(const std::string& hex) {
    const auto bytes = BytesOfUpperHex(WidenLatin1(hex), hex.size() / 2);
    if (!bytes) throw std::invalid_argument("no upper-case hexadecimal: " + hex);
    return std::string(bytes->begin(), bytes->end());
}

// DER written here rather than by OpenSSL, so that the tool's own conversion is not checked
// against itself: minimal, with a zero byte before a first byte whose top bit is set.
std::string DerInteger(std::string bytes) {
    while (bytes.size() > 1 && bytes[0] == '\0') bytes.erase(0, 1);
    if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(0, 1, '\0');
    return std::string{'\x02', static_cast<char>(bytes.size())} + bytes;
}

std::string DerSignature(const std::string& fixedWidthHex) {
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

TEST_F(PublishSigningTest, KeygenWritesAnOwnerOnlyKeyOnceAndPrintsItsPublicHalf) {
    // Even a umask that keeps nothing back gives a key file of the owner's alone.
    const ToolRun made = Run("umask 000 && " + std::string(KELVANE_PUBLISH_TOOL) + " keygen --out " + Path("key.pem"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(fs::status(dir / "key.pem").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(std::regex_match(made.out, std::regex("[0-9A-F]{128}\n"))) << made.out;
    const ToolRun fromOpenSsl = Run("openssl pkey -in " + Path("key.pem") +
                                    " -pubout -outform DER | tail -c 64 | od -An -v -tx1 | tr -d ' \\n' | tr a-f A-F");
    EXPECT_EQ(made.out, fromOpenSsl.out + "\n");

    const std::string key = Read("key.pem");
    fs::create_symlink(dir / "elsewhere.pem", dir / "link.pem");
    for (const char* taken : {"key.pem", "link.pem"}) {
        const ToolRun again = Publish("keygen --out " + Path(taken));
        EXPECT_EQ(again.status, 1) << taken;
        EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    }
    EXPECT_EQ(Read("key.pem"), key);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.pem"));
}

TEST_F(PublishSigningTest, ASignedPageIsTheUnsignedPageWithItsClaimsAndTheSignatureLinesMore) {
    const std::string publicKey = Keygen("key.pem");
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    const std::string unsignedText = ManifestTextOf("kelvane.html");
    const std::string fields = FieldsOf(Publish("inspect " + Path("kelvane.html")).out);

    const auto before = std::time(nullptr);
    const ToolRun made = Publish(Make(mirror, "--sign " + Path("key.pem")));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const std::string signedText = ManifestTextOf("kelvane.html");
    ASSERT_TRUE(signedText.starts_with(unsignedText)) << signedText;
    std::smatch added;
    const std::string rest = signedText.substr(unsignedText.size());
    ASSERT_TRUE(
        std::regex_match(rest, added,
                         std::regex(std::string("serial=([0-9]+)\r\nproduct=b2-release\r\nexpires=([0-9TZ:-]+)\r\nsha256=") +
                                    kInstallerSha256 + "\r\nsig=[0-9A-F]{128}\r\n")))
        << signedText;
    // The signing time: a page signed later always has a higher serial.
    const long long serial = std::stoll(added[1]);
    EXPECT_GE(serial, before);
    EXPECT_LE(serial, std::time(nullptr));
    const std::string claims =
        "serial=" + added[1].str() + "\nproduct=b2-release\nexpires=" + added[2].str() + "\nsha256=" + kInstallerSha256 + "\n";
    const std::regex expiry("expiry=in 1(79|80) days, on " + added[2].str() + "\n");

    const ToolRun unchecked = Publish("inspect " + Path("kelvane.html"));
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
    ASSERT_TRUE(unchecked.out.starts_with(fields + claims + "signature=not checked\n")) << unchecked.out;
    EXPECT_TRUE(std::regex_match(unchecked.out.substr((fields + claims).size() + 22), expiry)) << unchecked.out;
    EXPECT_NE(unchecked.err.find("give --public-key"), std::string::npos) << unchecked.err;

    const ToolRun inspected = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    const std::string checked = fields + claims + "signature=valid\nsigned-by=key 1 of 1, " + publicKey.substr(0, 16) + "...\n";
    ASSERT_TRUE(inspected.out.starts_with(checked)) << inspected.out;
    EXPECT_TRUE(std::regex_match(inspected.out.substr(checked.size()), expiry)) << inspected.out;
    EXPECT_EQ(inspected.err, "");
}

TEST_F(PublishSigningTest, ProductAndExpiryGoUnderTheSignatureAndInspectSaysWhenThePageExpires) {
    const std::string publicKey = Keygen("key.pem");
    const ToolRun made = Publish(Make(mirror, "--sign " + Path("key.pem") + " --product b2-beta --expires-days 180"));
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun inspected = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("\nproduct=b2-beta\nexpires=20"), std::string::npos) << inspected.out;
    EXPECT_TRUE(std::regex_search(inspected.out, std::regex("\nexpiry=in 1(79|80) days, on 20[0-9-]{8}T[0-9:]{8}Z\n$")))
        << inspected.out;

    // A page past its expiry, signed by the same key with the OpenSSL command line.
    const std::string text = ManifestTextOf("kelvane.html");
    Write("expired.txt",
          std::regex_replace(text.substr(0, text.find("sha256=")), std::regex("expires=[^\r]*"), "expires=2020-01-31T12:00:00Z"));
    ASSERT_EQ(Run(std::string("bash ") + KELVANE_OPENSSL_SIGNED_PAGE + " --key " + Path("key.pem") + " --installer " +
                  Path("bk270.exe") + " --scrambler-key " + std::to_string(settings::kScramblerKey) + " " + Path("expired.txt") +
                  " " + Path("openssl"))
                  .status,
              0);
    const ToolRun expired = Inspect("openssl/kelvane.html", publicKey);
    EXPECT_EQ(expired.status, 1);
    EXPECT_EQ(LastLine(expired.out), "expiry=passed on 2020-01-31T12:00:00Z\n");

    const struct {
        const char* options;
        const char* said;
    } refused[] = {
        {"--product b2-beta", "give --sign too"},
        {"--sign KEY --product B2-Beta", "is not 1 to 40 of a-z"},
        {"--sign KEY --expires-days 0", "--expires-days: '0' is not a whole number of days from 1 to 3650"},
        {"--sign KEY --expires-days 3651", "--expires-days: '3651' is not a whole number of days"},
        {"--sign KEY --expires-days 1.5", "--expires-days: '1.5' is not a whole number of days"},
    };
    for (const auto& c : refused) {
        const std::string options = std::regex_replace(c.options, std::regex("KEY"), Path("key.pem"));
        const ToolRun run = Publish(Make(mirror, options));
        EXPECT_EQ(run.status, 1) << c.options;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(PublishSigningTest, TheToolsSignaturesVerifyWithTheOpenSslCommandLine) {
    const std::string publicKey = Keygen("key.pem");

    // Signatures are random: sign until r or s has a leading zero byte, which a conversion that
    // drops it, or pads on the wrong side, would get wrong (about one signature in 128).
    const auto hasLeadingZeroByte = [](const std::string& hex) {
        return hex.size() == 128 && (hex.starts_with("00") || hex.compare(64, 2, "00") == 0);
    };
    std::string signedText, signature;
    for (int attempt = 0; attempt < 3000 && !hasLeadingZeroByte(signature); ++attempt) {
        const ToolRun made = Publish(Make(mirror, "--sign " + Path("key.pem")));
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string text = ManifestTextOf("kelvane.html");
        const size_t signatureLine = text.rfind("sig=");
        signedText = text.substr(0, signatureLine);
        signature = text.substr(signatureLine + 4, 128);
    }
    ASSERT_TRUE(hasLeadingZeroByte(signature)) << signature;

    ExpectOpenSslVerifies(signedText, signature, publicKey);
}

TEST_F(PublishSigningTest, InspectAcceptsASignatureOfTheOpenSslCommandLine) {
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    Write("text.txt", ManifestTextOf("kelvane.html") + "serial=7\r\nproduct=b2-release\r\n");
    const ToolRun made =
        Run(std::string("bash ") + KELVANE_OPENSSL_SIGNED_PAGE + " --installer " + Path("bk270.exe") + " --scrambler-key " +
            std::to_string(settings::kScramblerKey) + " " + Path("text.txt") + " " + Path("openssl"));
    ASSERT_EQ(made.status, 0) << made.err;

    const std::string publicKey = Read("openssl/public.hex");
    EXPECT_TRUE(std::regex_match(publicKey, std::regex("[0-9A-F]{128}\n"))) << publicKey;
    const ToolRun inspected = Inspect("openssl/kelvane.html", publicKey.substr(0, 128));
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("\nserial=7\nproduct=b2-release\nexpires=none\nsha256=" + std::string(kInstallerSha256) +
                                 "\nsignature=valid\nsigned-by=key 1 of 1, " + publicKey.substr(0, 16) + "...\nexpiry=none\n"),
              std::string::npos)
        << inspected.out;
    EXPECT_EQ(ManifestTextOf("openssl/kelvane.html"), Read("openssl/manifest.txt"));
}

TEST_F(PublishSigningTest, InspectSaysWhetherThePagesSignatureHolds) {
    const std::string own = Keygen("key.pem"), other = Keygen("other.pem");
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    fs::rename(dir / "kelvane.html", dir / "unsigned.html");
    ASSERT_EQ(Publish(Make(mirror, "--sign " + Path("key.pem"))).status, 0);
    const std::string text = ManifestTextOf("kelvane.html");
    const size_t signatureLine = text.rfind("sig=");
    WriteThirdPartyPage("changed.html", std::regex_replace(text, std::regex("ver=2.70:02700000"), "ver=2.71:02710000"));
    WriteThirdPartyPage("cut.html", text.substr(0, text.size() - 4) + "\r\n");
    WriteThirdPartyPage("zero.html", text.substr(0, signatureLine) + "sig=" + std::string(128, '0') + "\r\n");

    const struct {
        const char* page;
        std::string publicKeys;
        const char* said;
        int status;
    } cases[] = {
        {"kelvane.html", own, "valid", 0},     {"kelvane.html", other + "," + own, "valid", 0},  // the setting's list form
        {"kelvane.html", other, "invalid", 1}, {"changed.html", own, "invalid", 1},
        {"cut.html", own, "invalid", 1},                                             // malformed
        {"zero.html", own, "invalid", 1},      {"unsigned.html", own, "absent", 1},  // passes no plug-in that has keys
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const ToolRun run = Inspect(c.page, c.publicKeys);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find("\nsignature=" + std::string(c.said) + "\n"), std::string::npos) << run.out;
    }
}

TEST_F(PublishSigningTest, CheckKeyRefusesAnyKeyNoPrivateKeyCanMatch) {
    const std::string key = Keygen("key.pem"), second = Keygen("second.pem");
    // One digit of X changed: for one Y the curve has at most three X, so this one is off it.
    std::string offCurve = key;
    offCurve[10] = offCurve[10] == '0' ? '1' : '0';
    std::string lowerCase = key;
    for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char firstLetter = *std::find_if(lowerCase.begin(), lowerCase.end(), [](char c) { return c >= 'a'; });

    const struct {
        std::string keys;
        std::string said;  // on standard error; empty for a key list taken
    } cases[] = {
        {key, ""},
        {second + "," + key, ""},
        {offCurve, "key 1 is no point of the P-256 curve"},
        {key + "," + offCurve, "key 2 is no point of the P-256 curve"},
        {key.substr(1), "key 1 has 127 characters, not 128"},
        {key + "0", "key 1 has 129 characters, not 128"},
        {lowerCase, std::string("key 1 holds '") + firstLetter + "', which is no upper-case hexadecimal digit"},
        {"''", "key 1 is empty"},
        {key + ",", "key 2 is empty"},
        {key + ",," + second, "key 2 is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const ToolRun run = Publish("check-key " + c.keys);
        EXPECT_EQ(run.status, c.said.empty() ? 0 : 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said.empty() ? "" : "kelvane-publish: " + c.said + "\n");
    }
}

TEST_F(PublishSigningTest, MakeRefusesTextsASignatureCannotCover) {
    Keygen("key.pem");
    const struct {
        const char* mirror;
        const char* readme;
        const char* verDisplay;  // as the shell reads it
        const char* named;       // in the message
    } cases[] = {
        {"http://r.example/,http://m.example/get?sha256=1/bk270.exe", "http://x/", "2.70", "\"sha256=\""},
        {"http://r/?sig=1,http://m.example/bk270.exe", "http://x/", "2.70", "\"sig=\""},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/?sig=1", "2.70", "\"sig=\""},
        {"http://r.example/,http://m.example/get?serial=9/bk270.exe", "http://x/", "2.70", "\"serial=\""},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/?product=b2-beta", "2.70", "\"product=\""},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/", "2.70expires=1", "\"expires=\""},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/", "\"$(printf '2.70\\nbeta')\"", "LF without CR"},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/", "\"$(printf '2.70\\rbeta')\"", "CR without LF"},
        {"http://r.example/,http://m.example/bk270.exe", "http://x/", "2.70\xC3\xA9", "outside ASCII (0xC3)"},
    };
    for (const auto& c : cases) {
        for (const std::string& sign : {std::string(), "--sign " + Path("key.pem")}) {
            SCOPED_TRACE(std::string(c.named) + " " + sign);
            fs::remove(dir / "kelvane.html");
            readme = c.readme;
            verDisplay = c.verDisplay;
            const ToolRun run = Publish(Make(std::string("--mirror '") + c.mirror + "'", sign));
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
        }
    }
}

TEST_F(PublishSigningTest, KeysTheToolCannotUseAreRefused) {
    ASSERT_EQ(Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out " + Path("p384.pem")).status, 0);
    const struct {
        std::string arguments;
        std::string named;
    } cases[] = {
        {Make(mirror, "--sign " + Path("p384.pem")), "no ECDSA P-256 private key"},
        {Make(mirror, "--sign " + Path("missing.pem")), "--sign " + Path("missing.pem") + " cannot be opened"},
        {"inspect " + Path("kelvane.html") + " --public-key " + std::string(128, '1'), "no point of the P-256 curve"},
        {"inspect " + Path("kelvane.html") + " --public-key ''", "names no key"},
    };
    Write("kelvane.html", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(Read("kelvane.html"), "");
    }
}

TEST_F(PublishSigningTest, AMisspeltSigningOptionIsRefusedNotPassedOver) {
    Keygen("key.pem");
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    const std::string page = Read("kelvane.html");
    const struct {
        std::string arguments;
        const char* named;
    } cases[] = {
        {Make(mirror, "--sgin " + Path("key.pem")), "--sgin is no option of make"},
        {"inspect " + Path("kelvane.html") + " --public-keys " + std::string(128, '1'), "--public-keys is no option of inspect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(Read("kelvane.html"), page);
    }
}

TEST_F(PublishSigningTest, MakeNeverWritesItsPageOverAFileThePublisherNeeds) {
    Keygen("key.pem");
    fs::create_symlink(dir / "key.pem", dir / "key-link.pem");
    fs::create_hard_link(dir / "bk270.exe", dir / "installer-copy.exe");
    Write("notes.txt", "the release notes");
    fs::create_directory(dir / "folder");
    const std::map<std::string, std::string> before = Folder();
    const struct {
        const char* out;
        const char* said;
    } cases[] = {
        {"key.pem", "is the same file as --sign"},
        {"key-link.pem", "is the same file as --sign"},
        {"bk270.exe", "is the same file as --installer"},
        {"installer-copy.exe", "is the same file as --installer"},
        {"B2.exe", "is the same file as --host-exe"},
        {"notes.txt", "exists and is not a page kelvane-publish wrote: it is left as it is"},
        {"folder", "is no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        out = c.out;
        const ToolRun run = Publish(Make(mirror, "--sign " + Path("key.pem")));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("--out \"" + Path(c.out) + "\" "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(Folder(), before);  // nothing changed, no temporary file left behind
    }

    // A page of its own is replaced, through a file renamed over it.
    out = "kelvane.html";
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    const std::string unsignedPage = Read("kelvane.html");
    ASSERT_EQ(Publish(Make(mirror, "--sign " + Path("key.pem"))).status, 0);
    EXPECT_NE(Read("kelvane.html"), unsignedPage);
    std::map<std::string, std::string> after = Folder();
    after.erase("kelvane.html");
    EXPECT_EQ(after, before);
}

TEST_F(PublishSigningTest, InspectTellsUnsignedForeignAndOfflineSignedPagesApart) {
    const std::string daily = Keygen("daily.pem"), offline = Keygen("offline.pem");
    Keygen("foreign.pem");
    for (const char* signer : {"", "daily", "offline", "foreign"}) {
        out = std::string(*signer ? signer : "unsigned") + ".html";
        ASSERT_EQ(Publish(Make(mirror, *signer ? "--sign " + Path(std::string(signer) + ".pem") : "")).status, 0);
    }
    const std::string both = daily + "," + offline;
    const struct {
        const char* page;
        std::string publicKeys;
        std::string said;  // the signature's lines
        int status;
        const char* warned;
    } cases[] = {
        {"unsigned.html", "", "signature=absent\n", 0, "the page is unsigned"},
        {"unsigned.html", both, "signature=absent\n", 1, "the page is unsigned"},
        {"foreign.html", "", "signature=not checked\n", 0, "give --public-key"},
        {"foreign.html", both, "signature=invalid\n", 1, "the signature verifies with none of --public-key's keys"},
        {"offline.html", "", "signature=not checked\n", 0, "give --public-key"},
        {"offline.html", both, "signature=valid\nsigned-by=key 2 of 2, " + offline.substr(0, 16) + "...\n", 0, ""},
        {"daily.html", both, "signature=valid\nsigned-by=key 1 of 2, " + daily.substr(0, 16) + "...\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.publicKeys);
        const ToolRun run = c.publicKeys.empty() ? Publish("inspect " + Path(c.page)) : Inspect(c.page, c.publicKeys);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find("\n" + c.said), std::string::npos) << run.out;
        if (*c.warned)
            EXPECT_NE(run.err.find(c.warned), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

TEST_F(PublishSigningTest, PubkeyPrintsKeygensLineAgain) {
    const ToolRun made = Publish("keygen --out " + Path("key.pem"));
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun again = Publish("pubkey " + Path("key.pem"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, made.out);

    const struct {
        std::string arguments;
        const char* said;
    } refused[] = {
        {"pubkey " + Path("bk270.exe"), "holds no ECDSA P-256 private key"},
        {"pubkey " + Path("missing.pem"), "cannot be opened"},
        {"pubkey", "pubkey needs a KEYFILE"},
    };
    for (const auto& c : refused) {
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

TEST_F(PublishSigningTest, ResignKeepsEveryLineButSerialAndExpiryAndVerifiesWithOpenSsl) {
    const std::string publicKey = Keygen("key.pem");
    ASSERT_EQ(Publish(Make("--mirror http://r.example/,http://m.example/bk270.exe --mirror ,http://n.example/bk270.exe",
                           "--sign " + Path("key.pem") + " --product b2-beta --expires-days 20"))
                  .status,
              0);
    const std::string before = ManifestTextOf("kelvane.html");
    // A month ahead of the expiry, inspect says so.
    const ToolRun soon = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(soon.status, 0);
    EXPECT_NE(soon.err.find("expires in fewer than 30 days: re-sign it (kelvane-publish resign"), std::string::npos) << soon.err;

    const ToolRun resigned = Publish("resign " + Path("kelvane.html") + " --sign " + Path("key.pem") + " --expires-days 90");
    ASSERT_EQ(resigned.status, 0) << resigned.err;
    const std::string after = ManifestTextOf("kelvane.html");
    const std::wstring oldText = WidenLatin1(before), newText = WidenLatin1(after);
    const std::vector<std::wstring_view> oldLines = ManifestLines(oldText), newLines = ManifestLines(newText);
    ASSERT_EQ(oldLines.size(), newLines.size()) << after;
    for (size_t i = 0; i < oldLines.size(); ++i) {
        const bool renewed =
            oldLines[i].starts_with(L"serial=") || oldLines[i].starts_with(L"expires=") || oldLines[i].starts_with(L"sig=");
        SCOPED_TRACE(NarrowLatin1(oldLines[i]));
        EXPECT_EQ(oldLines[i] == newLines[i], !renewed) << NarrowLatin1(newLines[i]);
    }
    std::smatch serials, expiry;
    ASSERT_TRUE(std::regex_search(before, serials, std::regex("serial=([0-9]+)")));
    const long long oldSerial = std::stoll(serials[1]);
    ASSERT_TRUE(std::regex_search(after, serials, std::regex("serial=([0-9]+)")));
    EXPECT_GT(std::stoll(serials[1]), oldSerial);
    EXPECT_EQ(resigned.out, "serial=" + serials[1].str() + "\nproduct=b2-beta\n" +
                                after.substr(after.find("expires="), after.find("\r\nsha256=") - after.find("expires=")) +
                                "\nsha256=" + kInstallerSha256 + "\n");

    const ToolRun inspected = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_EQ(inspected.err, "");
    EXPECT_TRUE(std::regex_search(inspected.out, std::regex("\nexpiry=in (89|90) days, on ")));

    const size_t signatureLine = after.rfind("sig=");
    ExpectOpenSslVerifies(after.substr(0, signatureLine), after.substr(signatureLine + 4, 128), publicKey);
}

TEST_F(PublishSigningTest, ResignTakesOnlyPagesItsKeysSigned) {
    const std::string daily = Keygen("daily.pem");
    const std::string offline = Keygen("offline.pem");
    out = "unsigned.html";
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    out = "daily.html";
    ASSERT_EQ(Publish(Make(mirror, "--sign " + Path("daily.pem"))).status, 0);
    const std::map<std::string, std::string> before = Folder();

    const std::string withOffline = " --sign " + Path("offline.pem");
    const struct {
        std::string arguments;
        const char* said;
    } refused[] = {
        {"resign " + Path("daily.html") + withOffline, "its signature is invalid for "},
        {"resign " + Path("unsigned.html") + withOffline,
         "is unsigned: resign renews only a signed page. Make it signed with "
         "make --sign KEYFILE"},
        {"resign " + Path("unsigned.html") + withOffline + " --accept-unsigned", "Make it signed with make --sign KEYFILE"},
        {"resign " + Path("daily.html") + " --sign " + Path("daily.pem") + " --out " + Path("daily.pem"),
         "is the same file as --sign"},
        {"resign " + Path("daily.html"), "--sign is missing"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(Folder(), before);
    }

    // The offline key takes over a page of the lost daily key, named by its public half or taken as it is.
    for (const std::string& vouched : {" --public-key " + daily, std::string(" --accept-unsigned")}) {
        const ToolRun run = Publish("resign " + Path("daily.html") + withOffline + vouched + " --out " + Path("offline.html"));
        EXPECT_EQ(run.status, 0) << run.err;
        const ToolRun inspected = Inspect("offline.html", daily + "," + offline);
        EXPECT_EQ(inspected.status, 0) << inspected.err;
        EXPECT_NE(inspected.out.find("\nsigned-by=key 2 of 2, " + offline.substr(0, 16)), std::string::npos) << inspected.out;
    }
    EXPECT_EQ(Read("daily.html"), before.at("daily.html"));
}

}  // namespace
}  // namespace kelvane::publish_test
