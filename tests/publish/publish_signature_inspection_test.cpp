// What inspect says of a page's signature: a signature of the OpenSSL command line accepted,
// pages changed, cut or signed by another key refused, unsigned, foreign and offline-signed
// pages told apart.
#include <regex>
#include <string>

#include "tests/publish/publish_signing_fixture.h"

namespace kelvane::publish_test {
namespace {

// A page signed outside the tool, by a script driving the OpenSSL command line, must be accepted
// by inspect.
TEST_F(PublishSigningTest, InspectAcceptsASignatureOfTheOpenSslCommandLine) {
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    // The unsigned page's text with a serial and product appended is the text the script signs;
    // the page it writes reports "expires=none".
    Write("text.txt", ManifestTextOf("kelvane.html") + "serial=7\r\nproduct=b2-release\r\n");
    const ToolRun made =
        Run(std::string("bash ") + KELVANE_OPENSSL_SIGNED_PAGE + " --installer " + Path("bk270.exe") + " --scrambler-key " +
            std::to_string(settings::kScramblerKey) + " " + Path("text.txt") + " " + Path("openssl"));
    ASSERT_EQ(made.status, 0) << made.err;

    // public.hex must be 128 upper-case hex digits and a newline; substr(0, 128) drops the newline
    // before passing it as --public-key.
    const std::string publicKey = Read("openssl/public.hex");
    EXPECT_TRUE(std::regex_match(publicKey, std::regex("[0-9A-F]{128}\n"))) << publicKey;
    const ToolRun inspected = Inspect("openssl/kelvane.html", publicKey.substr(0, 128));
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("\nserial=7\nproduct=b2-release\nexpires=none\nsha256=" + std::string(kInstallerSha256) +
                                 "\nsignature=valid\nsigned-by=key 1 of 1, " + publicKey.substr(0, 16) + "...\nexpiry=none\n"),
              std::string::npos)
        << inspected.out;
    // The decoded page must equal the script's manifest.txt, so the script and the tool agree on
    // the page encoding.
    EXPECT_EQ(ManifestTextOf("openssl/kelvane.html"), Read("openssl/manifest.txt"));
}

TEST_F(PublishSigningTest, InspectSaysWhetherThePagesSignatureHolds) {
    const std::string own = Keygen("key.pem"), other = Keygen("other.pem");
    ASSERT_EQ(Publish(Make(mirror)).status, 0);
    // The unsigned page is moved aside so that the signed make can use the default name
    // kelvane.html.
    fs::rename(dir / "kelvane.html", dir / "unsigned.html");
    ASSERT_EQ(Publish(Make(mirror, "--sign " + Path("key.pem"))).status, 0);
    const std::string text = ManifestTextOf("kelvane.html");
    const size_t signatureLine = text.rfind("sig=");
    // changed.html alters a signed line; cut.html drops the last two characters before the CRLF,
    // leaving 126 signature digits; zero.html keeps the text and sets all 128 digits to zero.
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
        // Each case is matched against a whole "signature=" line, so for example "valid" cannot
        // match inside "invalid".
        EXPECT_NE(run.out.find("\nsignature=" + std::string(c.said) + "\n"), std::string::npos) << run.out;
    }
}

TEST_F(PublishSigningTest, InspectTellsUnsignedForeignAndOfflineSignedPagesApart) {
    const std::string daily = Keygen("daily.pem"), offline = Keygen("offline.pem");
    Keygen("foreign.pem");
    // An empty signer means an unsigned page; *signer tests its first character, which also names
    // the page "unsigned.html".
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
        // With no keys, inspect runs without --public-key: a signed page then reads "not checked"
        // with status 0 and a hint. With both keys, a foreign signature becomes invalid with
        // status 1.
        const ToolRun run = c.publicKeys.empty() ? Publish("inspect " + Path(c.page)) : Inspect(c.page, c.publicKeys);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find("\n" + c.said), std::string::npos) << run.out;
        // Rows with an empty warned require standard error to be empty, not merely free of one
        // message.
        if (*c.warned)
            EXPECT_NE(run.err.find(c.warned), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace kelvane::publish_test
