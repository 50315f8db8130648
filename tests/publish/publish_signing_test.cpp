// Signed pages as make writes them: the unsigned page with its claims and signature lines more,
// verified by the OpenSSL command line; what goes under the signature, what a signature cannot
// cover, and the files make never writes over.
#include <ctime>
#include <map>
#include <regex>
#include <string>

#include "tests/publish/publish_signing_fixture.h"

namespace kelvane::publish_test {
namespace {

// Signing appends lines: a signed page must start with the whole unsigned text, followed by
// serial, product, expires, sha256 and sig.
TEST_F(PublishSigningTest, ASignedPageIsTheUnsignedPageWithItsClaimsAndTheSignatureLinesMore) {
    const std::string publicKey = Keygen("key.pem");
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    const std::string unsignedText = ManifestTextOf("kelvane.html");
    // FieldsOf checks that the unsigned inspect output ends with "signature=absent" and returns
    // the fields printed before it.
    const std::string fields = FieldsOf(Publish("inspect " + Path("kelvane.html")).out);

    // The clock is read before and after make to bound the serial, which is expected to be the
    // signing time in seconds.
    const auto before = std::time(nullptr);
    const ToolRun made = Publish(Make(mirror, "--sign " + Path("key.pem")));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const std::string signedText = ManifestTextOf("kelvane.html");
    ASSERT_TRUE(signedText.starts_with(unsignedText)) << signedText;
    std::smatch added;
    const std::string rest = signedText.substr(unsignedText.size());
    // The added lines use CRLF. The default product is b2-release, and sig holds 128 upper-case
    // hex digits.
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
    // Without --expires-days the page expires in 180 days; 179 is also accepted in case part of a
    // day has passed.
    const std::regex expiry("expiry=in 1(79|80) days, on " + added[2].str() + "\n");

    const ToolRun unchecked = Publish("inspect " + Path("kelvane.html"));
    EXPECT_EQ(unchecked.status, 0) << unchecked.err;
    ASSERT_TRUE(unchecked.out.starts_with(fields + claims + "signature=not checked\n")) << unchecked.out;
    // 22 is the length of "signature=not checked\n", so the substring starts at the expiry line.
    EXPECT_TRUE(std::regex_match(unchecked.out.substr((fields + claims).size() + 22), expiry)) << unchecked.out;
    EXPECT_NE(unchecked.err.find("give --public-key"), std::string::npos) << unchecked.err;

    const ToolRun inspected = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    // With the key, the single key is reported as "key 1 of 1" with its first 16 hex digits.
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
    // The $ anchors the expiry line as the last line of inspect's output.
    EXPECT_TRUE(std::regex_search(inspected.out, std::regex("\nexpiry=in 1(79|80) days, on 20[0-9-]{8}T[0-9:]{8}Z\n$")))
        << inspected.out;

    // A page past its expiry, signed by the same key with the OpenSSL command line.
    const std::string text = ManifestTextOf("kelvane.html");
    // The page's text up to sha256= is kept, with its expiry moved into the past; the script,
    // given the same key, re-signs it so that only the date fails.
    Write("expired.txt",
          std::regex_replace(text.substr(0, text.find("sha256=")), std::regex("expires=[^\r]*"), "expires=2020-01-31T12:00:00Z"));
    ASSERT_EQ(Run(std::string("bash ") + KELVANE_OPENSSL_SIGNED_PAGE + " --key " + Path("key.pem") + " --installer " +
                  Path("bk270.exe") + " --scrambler-key " + std::to_string(settings::kScramblerKey) + " " + Path("expired.txt") +
                  " " + Path("openssl"))
                  .status,
              0);
    const ToolRun expired = Inspect("openssl/kelvane.html", publicKey);
    EXPECT_EQ(expired.status, 1);
    // LastLine searches back from the second-to-last character, so it returns the final line
    // including its trailing newline.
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
        // KEY stands for the key's path and is replaced before the command runs, so the table
        // stays readable.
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
        // Checking for size 128 makes the empty starting signature fail, so the loop always signs
        // at least once. r is hex 0 to 63 and s is hex 64 to 127.
        return hex.size() == 128 && (hex.starts_with("00") || hex.compare(64, 2, "00") == 0);
    };
    std::string signedText, signature;
    // At about one signature in 128, the chance that 3000 attempts all miss is near
    // (127/128)^3000, about e^-23.
    for (int attempt = 0; attempt < 3000 && !hasLeadingZeroByte(signature); ++attempt) {
        const ToolRun made = Publish(Make(mirror, "--sign " + Path("key.pem")));
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string text = ManifestTextOf("kelvane.html");
        const size_t signatureLine = text.rfind("sig=");
        signedText = text.substr(0, signatureLine);
        signature = text.substr(signatureLine + 4, 128);
    }
    ASSERT_TRUE(hasLeadingZeroByte(signature)) << signature;

    // The DER conversion in the fixture strips and re-adds leading zero bytes itself, so a leading
    // zero in r or s is converted independently of the tool.
    ExpectOpenSslVerifies(signedText, signature, publicKey);
}

// Texts that contain a claim name, a lone CR or LF, or a byte outside ASCII are refused, both for
// unsigned and for signed pages.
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
            // The page is removed first, so the exists check below proves this run wrote nothing.
            fs::remove(dir / "kelvane.html");
            // readme and verDisplay are fixture members that Make puts on the command line;
            // verDisplay is read by the shell, so $(printf ...) yields a real CR or LF.
            readme = c.readme;
            verDisplay = c.verDisplay;
            // The single quotes stop the shell from interpreting the ? and = in the mirror URLs.
            const ToolRun run = Publish(Make(std::string("--mirror '") + c.mirror + "'", sign));
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir / "kelvane.html"));
        }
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
        // A misspelt option must stop the command before anything is written, so the existing page
        // stays byte for byte.
        EXPECT_EQ(Read("kelvane.html"), page);
    }
}

TEST_F(PublishSigningTest, MakeNeverWritesItsPageOverAFileThePublisherNeeds) {
    Keygen("key.pem");
    // The symbolic link and the hard link reach the key and the installer under other names, so
    // the check must compare file identity, not path text.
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
        // The refusal quotes the --out path, so the publisher sees which file was protected.
        EXPECT_NE(run.err.find("--out \"" + Path(c.out) + "\" "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(Folder(), before);  // nothing changed, no temporary file left behind
    }

    // A page of its own is replaced, through a file renamed over it.
    out = "kelvane.html";
    // An unsigned page is made first, so the signed make meets a page the tool wrote and replaces
    // it.
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    const std::string unsignedPage = Read("kelvane.html");
    ASSERT_EQ(Publish(Make(mirror, "--sign " + Path("key.pem"))).status, 0);
    EXPECT_NE(Read("kelvane.html"), unsignedPage);
    std::map<std::string, std::string> after = Folder();
    after.erase("kelvane.html");
    // Apart from kelvane.html, the folder equals the snapshot taken before the refused cases, so
    // no temporary file was left.
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kelvane::publish_test
