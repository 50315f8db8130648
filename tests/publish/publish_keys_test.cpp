// Signing keys: keygen writes a key once and owner-only, pubkey prints its public half again,
// check-key refuses a key no private key can match, and keys the tool cannot use are refused.
#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "tests/publish/publish_signing_fixture.h"

namespace kelvane::publish_test {
namespace {

TEST_F(PublishSigningTest, KeygenWritesAnOwnerOnlyKeyOnceAndPrintsItsPublicHalf) {
    // Even a umask that keeps nothing back gives a key file of the owner's alone.
    const ToolRun made = Run("umask 000 && " + std::string(KELVANE_PUBLISH_TOOL) + " keygen --out " + Path("key.pem"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(fs::status(dir / "key.pem").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The line printed is 128 upper-case hex digits: the public point's X and then Y, 32 bytes
    // each.
    EXPECT_TRUE(std::regex_match(made.out, std::regex("[0-9A-F]{128}\n"))) << made.out;
    // OpenSSL's view of the same key serves as the cross-check: the last 64 bytes of its DER
    // public key are the point's X and Y, printed here in upper-case hex without spaces.
    const ToolRun fromOpenSsl = Run("openssl pkey -in " + Path("key.pem") +
                                    " -pubout -outform DER | tail -c 64 | od -An -v -tx1 | tr -d ' \\n' | tr a-f A-F");
    EXPECT_EQ(made.out, fromOpenSsl.out + "\n");

    const std::string key = Read("key.pem");
    // link.pem is a dangling symlink to elsewhere.pem. Keygen must treat it as taken and must not
    // create the target through it.
    fs::create_symlink(dir / "elsewhere.pem", dir / "link.pem");
    for (const char* taken : {"key.pem", "link.pem"}) {
        const ToolRun again = Publish("keygen --out " + Path(taken));
        EXPECT_EQ(again.status, 1) << taken;
        EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    }
    EXPECT_EQ(Read("key.pem"), key);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.pem"));
}

TEST_F(PublishSigningTest, CheckKeyRefusesAnyKeyNoPrivateKeyCanMatch) {
    const std::string key = Keygen("key.pem"), second = Keygen("second.pem");
    // One digit of X changed: for one Y the curve has at most three X, so this one is off it.
    std::string offCurve = key;
    // Character 10 lies in X's 64 digits. Swapping '0' and '1' there always changes the digit
    // while keeping it valid hex.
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
    // An accepted list must print nothing and exit 0. A refused one must exit 1 with exactly one
    // line on standard error, prefixed by the tool's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const ToolRun run = Publish("check-key " + c.keys);
        EXPECT_EQ(run.status, c.said.empty() ? 0 : 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said.empty() ? "" : "kelvane-publish: " + c.said + "\n");
    }
}

TEST_F(PublishSigningTest, KeysTheToolCannotUseAreRefused) {
    // OpenSSL makes a valid EC key on the P-384 curve, which the tool must refuse as not P-256.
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
    // The page is written empty before the runs and must still be empty after each one, so no
    // refused command has written it.
    Write("kelvane.html", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(Read("kelvane.html"), "");
    }
}

TEST_F(PublishSigningTest, PubkeyPrintsKeygensLineAgain) {
    const ToolRun made = Publish("keygen --out " + Path("key.pem"));
    ASSERT_EQ(made.status, 0) << made.err;
    // pubkey must derive the same line from the saved file that keygen printed when making it.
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

}  // namespace
}  // namespace kelvane::publish_test
