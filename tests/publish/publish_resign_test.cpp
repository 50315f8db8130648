// resign: every line kept but the serial, the expiry and the signature, verified by the OpenSSL
// command line; only pages its keys signed are taken, unless the publisher says otherwise.
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/publish/publish_signing_fixture.h"

namespace kelvane::publish_test {
namespace {

// The page is decoded and compared line by line before and after resign. Only the serial=,
// expires= and sig= lines may change, each of those must change, and every other line must stay
// byte for byte.
TEST_F(PublishSigningTest, ResignKeepsEveryLineButSerialAndExpiryAndVerifiesWithOpenSsl) {
    const std::string publicKey = Keygen("key.pem");
    // The page uses two --mirror options, product b2-beta and a 20-day expiry. Twenty days falls
    // inside the 30-day window in which inspect warns.
    ASSERT_EQ(Publish(Make("--mirror http://r.example/,http://m.example/bk270.exe --mirror ,http://n.example/bk270.exe",
                           "--sign " + Path("key.pem") + " --product b2-beta --expires-days 20"))
                  .status,
              0);
    const std::string before = ManifestTextOf("kelvane.html");
    // A month ahead of the expiry, inspect says so.
    const ToolRun soon = Inspect("kelvane.html", publicKey);
    // The warning goes to standard error while the status stays 0; a page close to its expiry is
    // still valid.
    EXPECT_EQ(soon.status, 0);
    EXPECT_NE(soon.err.find("expires in fewer than 30 days: re-sign it (kelvane-publish resign"), std::string::npos) << soon.err;

    const ToolRun resigned = Publish("resign " + Path("kelvane.html") + " --sign " + Path("key.pem") + " --expires-days 90");
    ASSERT_EQ(resigned.status, 0) << resigned.err;
    const std::string after = ManifestTextOf("kelvane.html");
    // ManifestLines works on wide text. Widening through Latin-1 maps each byte to one character,
    // and the string views point into oldText and newText, which must outlive them.
    const std::wstring oldText = WidenLatin1(before), newText = WidenLatin1(after);
    const std::vector<std::wstring_view> oldLines = ManifestLines(oldText), newLines = ManifestLines(newText);
    // Equal counts mean index i pairs the same line of both pages; a line added or dropped would
    // misalign every line after it.
    ASSERT_EQ(oldLines.size(), newLines.size()) << after;
    for (size_t i = 0; i < oldLines.size(); ++i) {
        const bool renewed =
            oldLines[i].starts_with(L"serial=") || oldLines[i].starts_with(L"expires=") || oldLines[i].starts_with(L"sig=");
        SCOPED_TRACE(NarrowLatin1(oldLines[i]));
        // Comparing the boolean with !renewed requires a renewed line to differ and every other
        // line to match.
        EXPECT_EQ(oldLines[i] == newLines[i], !renewed) << NarrowLatin1(newLines[i]);
    }
    std::smatch serials, expiry;
    ASSERT_TRUE(std::regex_search(before, serials, std::regex("serial=([0-9]+)")));
    // The old serial is saved as a number before the second search reuses serials and overwrites
    // its match.
    const long long oldSerial = std::stoll(serials[1]);
    ASSERT_TRUE(std::regex_search(after, serials, std::regex("serial=([0-9]+)")));
    EXPECT_GT(std::stoll(serials[1]), oldSerial);
    // resign prints the new claims. The expires value is cut from the page between "expires=" and
    // the CRLF before "sha256=", so output and page must agree exactly.
    EXPECT_EQ(resigned.out, "serial=" + serials[1].str() + "\nproduct=b2-beta\n" +
                                after.substr(after.find("expires="), after.find("\r\nsha256=") - after.find("expires=")) +
                                "\nsha256=" + kInstallerSha256 + "\n");

    const ToolRun inspected = Inspect("kelvane.html", publicKey);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_EQ(inspected.err, "");
    // Either 89 or 90 days is accepted, so the test does not depend on how the part of a day that
    // has passed since signing is counted.
    EXPECT_TRUE(std::regex_search(inspected.out, std::regex("\nexpiry=in (89|90) days, on ")));

    // rfind takes the last sig= line: everything before it is the signed text, and the 128 hex
    // digits after "sig=" are r and s.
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
    // The folder is snapshotted after both pages exist, so each refused command must leave it
    // exactly so.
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
    // Each refusal ends with status 1, names its cause, and writes nothing; even --accept-unsigned
    // does not let resign take an unsigned page.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Publish(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(Folder(), before);
    }

    // The offline key takes over a page of the lost daily key, named by its public half or taken as it is.
    for (const std::string& vouched : {" --public-key " + daily, std::string(" --accept-unsigned")}) {
        // The offline key takes over daily.html. Either daily's public half lets the old signature
        // be checked, or --accept-unsigned takes the page as it is; the result goes to
        // offline.html.
        const ToolRun run = Publish("resign " + Path("daily.html") + withOffline + vouched + " --out " + Path("offline.html"));
        EXPECT_EQ(run.status, 0) << run.err;
        const ToolRun inspected = Inspect("offline.html", daily + "," + offline);
        EXPECT_EQ(inspected.status, 0) << inspected.err;
        // With daily and offline given in that order, the renewed page must be reported as signed
        // by the second key.
        EXPECT_NE(inspected.out.find("\nsigned-by=key 2 of 2, " + offline.substr(0, 16)), std::string::npos) << inspected.out;
    }
    // Writing to --out leaves the source page untouched in both runs.
    EXPECT_EQ(Read("daily.html"), before.at("daily.html"));
}

}  // namespace
}  // namespace kelvane::publish_test
