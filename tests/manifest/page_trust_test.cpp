// The publisher's signature as the plug-in and the updater check it with CNG: against signatures
// that CNG made for the test, and against one the OpenSSL command line made, so that what is signed
// and how the signature is written are pinned by a second implementation.
#include "manifest/page_trust.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "build_settings.h"

#include "common/errors.h"
#include "common/latin1.h"
#include "tests/support/test_publisher.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::TestPublisher;

const std::string kManifest =
    "count=0\r\nsite0=r,http://mirror.example/bk270.exe?sha256=0\r\nmd5=00112233445566778899AABBCCDDEEFF\r\n"
    "ver=2.70:02700000\r\nb2md5=FFEEDDCCBBAA99887766554433221100\r\nkelvanever=1012\r\n";
const std::string kInstallerSha256(64, 'C');

// Each key is followed by a comma, so the setting always ends with a trailing comma, which
// ParseTrustedKeys accepts. Keys keep the order of the publishers passed in.
std::vector<PublicKey> Keys(const std::vector<const TestPublisher*>& publishers) {
    std::wstring setting;
    for (const TestPublisher* publisher : publishers) setting += publisher->PublicKeyText() + L",";
    return ParseTrustedKeys(setting);
}

// Widens the page's bytes as Latin-1 and checks it against the current clock. Only the trust
// verdict is kept.
PageTrust TrustOf(const std::string& text, const std::vector<PublicKey>& keys) {
    return CheckPageSignature(WidenLatin1(text), keys, std::time(nullptr)).trust;
}

TEST(PageTrust, AcceptsOnlyThePagesATrustedPublisherSigned) {
    const TestPublisher publisher, other;
    const std::string signedPage = publisher.Sign(kManifest, kInstallerSha256);
    const PageSignatureCheck check = CheckPageSignature(WidenLatin1(signedPage), Keys({&publisher}), std::time(nullptr));
    EXPECT_EQ(check.trust, PageTrust::Valid);
    EXPECT_EQ(check.installerSha256, WidenLatin1(kInstallerSha256));
    // The page still verifies when its key is second in the list, so every listed key is tried.
    EXPECT_EQ(TrustOf(signedPage, Keys({&other, &publisher})), PageTrust::Valid);  // keys rotate

    std::string changedField = signedPage;
    changedField.replace(changedField.find("02700000"), 8, "02710000");
    std::string changedDigest = signedPage;
    changedDigest[changedDigest.find("sha256=") + 7] = 'D';
    std::string changedSignature = signedPage;
    // size() − 3 is the last signature digit, just before CR LF. Swapping it between '0' and '1'
    // changes it whatever it was.
    char& lastDigit = changedSignature[changedSignature.size() - 3];
    lastDigit = lastDigit == '0' ? '1' : '0';
    const std::string sha256Line = "sha256=" + kInstallerSha256 + "\r\n";
    const std::string signatureLine = signedPage.substr(signedPage.find("sig="));
    // The cases separate the three failures. Absent means no signature lines. Malformed means the
    // lines are there but their shape is wrong. Invalid means the lines are well formed but no
    // trusted key verifies them.
    const struct {
        const char* name;
        std::string page;
        std::vector<PublicKey> keys;
        PageTrust trust;
    } cases[] = {
        {"a field changed after signing", changedField, Keys({&publisher}), PageTrust::Invalid},
        {"the digest changed after signing", changedDigest, Keys({&publisher}), PageTrust::Invalid},
        {"a signature digit changed", changedSignature, Keys({&publisher}), PageTrust::Invalid},
        {"another publisher's key", signedPage, Keys({&other}), PageTrust::Invalid},
        {"unsigned", kManifest, Keys({&publisher}), PageTrust::Absent},
        {"cut short", signedPage.substr(0, signedPage.size() - 4) + "\r\n", Keys({&publisher}), PageTrust::Malformed},
        {"not hexadecimal", kManifest + sha256Line + "sig=" + std::string(128, 'X') + "\r\n", Keys({&publisher}),
         PageTrust::Malformed},
        {"two signature lines", signedPage + signatureLine, Keys({&publisher}), PageTrust::Malformed},
        {"the signature line moved", kManifest + signatureLine + sha256Line, Keys({&publisher}), PageTrust::Malformed},
    };
    for (const auto& row : cases) EXPECT_EQ(TrustOf(row.page, row.keys), row.trust) << row.name;
}

// The offline key vouching for a new daily key, with CNG's signatures at both ends.
TEST(PageTrust, ADelegatedKeySignsOnlyWhileATrustedKeyVouchesForItAndOnlyItsProduct) {
    // daily and offline are trusted. next is trusted only through the delegation line offline
    // signs for it, and stranger is never trusted.
    const TestPublisher daily, offline, next, stranger;
    const std::vector<PublicKey> trusted = Keys({&daily, &offline});
    // The delegation runs one day past the current time. The expired case below uses later − 2
    // days, which is one day in the past.
    const UtcSeconds later = std::time(nullptr) + 86400;
    const std::string vouched = offline.DelegationLineFor(next, settings::kProduct, later);
    const PageSignatureCheck check =
        CheckPageSignature(WidenLatin1(next.SignDelegated(kManifest, kInstallerSha256, vouched)), trusted, std::time(nullptr));
    EXPECT_EQ(check.trust, PageTrust::Valid);
    EXPECT_EQ(check.installerSha256, WidenLatin1(kInstallerSha256));

    std::string widened = vouched;  // the expiry moved after the offline key signed
    // The four characters after the first ",20" become "2999". This moves the delegation's expiry
    // year after offline signed the line.
    widened.replace(widened.find(",20") + 1, 4, "2999");
    const struct {
        const char* name;
        std::string page;
    } refused[] = {
        {"a delegation a stranger signed",
         next.SignDelegated(kManifest, kInstallerSha256, stranger.DelegationLineFor(next, settings::kProduct, later))},
        {"a delegation changed after signing", next.SignDelegated(kManifest, kInstallerSha256, widened)},
        {"an expired delegation",
         next.SignDelegated(kManifest, kInstallerSha256, offline.DelegationLineFor(next, settings::kProduct, later - 2 * 86400))},
        {"a key delegated for another product signing this one's page",
         next.SignDelegated(kManifest, kInstallerSha256, offline.DelegationLineFor(next, L"b2-beta", later))},
        {"another key's page carrying the delegation", stranger.SignDelegated(kManifest, kInstallerSha256, vouched)},
    };
    // Every refused page is well formed, so each one must come back Invalid, not Malformed.
    for (const auto& row : refused) EXPECT_EQ(TrustOf(row.page, trusted), PageTrust::Invalid) << row.name;
}

TEST(PageTrust, VerifiesASignatureMadeWithTheOpenSslCommandLine) {
    // The OpenSSL-made page and key are read from OPENSSL_SIGNATURE_DIR through its Wine path:
    // manifest.txt holds the signed page and public.hex the key setting.
    const std::wstring folder = testing::WinePath(OPENSSL_SIGNATURE_DIR);
    const std::string page = testing::ReadBytes(folder + L"\\manifest.txt");
    const std::vector<PublicKey> key = ParseTrustedKeys(WidenLatin1(testing::ReadBytes(folder + L"\\public.hex")));
    EXPECT_EQ(TrustOf(page, key), PageTrust::Valid);

    std::string changed = page;
    // The 15 characters "kelvanever=1012" become "kelvanever=1013". Changing that one digit must
    // break the signature.
    changed.replace(changed.find("kelvanever=1012"), 15, "kelvanever=1013");
    EXPECT_EQ(TrustOf(changed, key), PageTrust::Invalid);
}

}  // namespace
}  // namespace kelvane
