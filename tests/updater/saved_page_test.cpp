// The page the plug-in saved beside the installer, in a build that trusts a publisher: the
// elevated part starts only what a genuine, current page for this product vouches for.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "build_settings.h"
#include "common/digest_text.h"
#include "common/file_digest.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "manifest/page_claims.h"
#include "tests/support/test_publisher.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

// A build that trusts a publisher: the page the plug-in saved beside the installer decides.
class SignedPageTest : public UpdaterRunTest {
protected:
    // The base fixture's set-up runs first. The trusted key then goes into this process's
    // environment before the host and installer are placed, so the elevated part started later
    // inherits it and behaves as a build that trusts publisher_. Each test here starts from the
    // old host, registered, with the installer in place.
    void SetUp() override {
        UpdaterRunTest::SetUp();
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", publisher_.PublicKeyText().c_str());
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller();
    }
    // Clears the key before the base tear-down, in reverse order to the set-up, so later
    // UpdaterRunTest tests again run as a build without keys.
    void TearDown() override {
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", nullptr);
        UpdaterRunTest::TearDown();
    }

    // Builds the page body of two CRLF lines, for example
    // "ver=2.70:02700000\r\nb2md5=<digest>\r\n". The version must be newer than the installed
    // host's, and the b2md5 value must equal the second argument.
    std::string PageText(const std::string& version, const std::wstring& hostDigest) const {
        return "ver=" + version + "\r\nb2md5=" + ToUtf8(hostDigest) + "\r\n";
    }
    // Beside the installer, under its name, as the plug-in saves it.
    std::wstring PagePath() const { return Installer() + L".page.txt"; }
    // Signs the text together with the installer's SHA-256 as it is now, as UTF-8, and writes the
    // signed page to PagePath. The page is tied to these exact installer bytes, so replacing the
    // installer after saving the page gets it refused.
    void SavePage(const testing::TestPublisher& signer, const std::string& text) const {
        testing::WriteBytes(PagePath(), signer.Sign(text, ToUtf8(InstallerDigest(DigestAlgorithm::Sha256))));
    }

    // publisher_ is the only key the build trusts. newHostDigest_ is the value that both the
    // page's b2md5 line and the second argument carry in the passing runs.
    testing::TestPublisher publisher_;
    const std::wstring newHostDigest_ = FileDigest(WinePath(NEW_HOST_PATH), false);
};

// A current page from the trusted key, for this product, naming a newer version and the host
// digest the arguments give.
TEST_F(SignedPageTest, InstallsWhatThePageVouchesFor) {
    SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));

    // The third argument is true, for a silent run, which is why the installer receives "s\n".
    const KelvanewRun run =
        RunElevatedPart(UpdaterParameterText(Installer(), newHostDigest_, true, InstallerDigest(DigestAlgorithm::Sha256)));

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    // Only a run whose new host was verified ends with this value.
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(InstallerReceived(), "s\n");
}

// A daily key that the build does not know, vouched for by the one it trusts.
TEST_F(SignedPageTest, InstallsWhatADelegatedKeyVouchesFor) {
    // next is a key that the build does not trust. The delegation is valid for one more day (86400
    // seconds), so only the chain through publisher_ vouches for it.
    const testing::TestPublisher next;
    const UtcSeconds later = std::time(nullptr) + 86400;
    // The page is signed by next and carries a delegation line signed by publisher_ for this
    // product.
    testing::WriteBytes(PagePath(), next.SignDelegated(PageText("2.70:02700000", newHostDigest_),
                                                       ToUtf8(InstallerDigest(DigestAlgorithm::Sha256)),
                                                       publisher_.DelegationLineFor(next, settings::kProduct, later)));

    const KelvanewRun run =
        RunElevatedPart(UpdaterParameterText(Installer(), newHostDigest_, true, InstallerDigest(DigestAlgorithm::Sha256)));

    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(InstallerReceived(), "s\n");
}

// Every case must be refused while the host still runs. The check after each case confirms it was
// never asked to close, so each refusal happens before the installation begins.
TEST_F(SignedPageTest, RefusesEachUnvouchedStartBeforeTheHostIsClosed) {
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    // stranger is a key that is neither trusted nor delegated by the trusted key.
    const testing::TestPublisher stranger;
    const std::wstring sha256 = InstallerDigest(DigestAlgorithm::Sha256);
    // Read once, so the expiries set in the cases and the dates in the expected message come from
    // the same instant.
    const UtcSeconds now = std::time(nullptr);
    constexpr char kOwnFile[] = "MZ of one's own";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring arguments;
        std::wstring line;
    };
    const std::wstring vouched = UpdaterParameterText(Installer(), newHostDigest_, true, sha256);
    // Each case pairs a way of spoiling the page or the arguments with the one line the elevated
    // part must stop with. vouched alone would pass with a good page.
    const Case cases[] = {
        {"no page beside the installer", [] {}, vouched,
         L"更新情報(" + PagePath() + L")が読めませんでした。インストールを中止しました。"},
        {"another installer's page beside it",
         [&] {
             // A valid page under another installer's name. Only Installer() plus ".page.txt" is
             // looked for, so the page counts as unreadable.
             testing::WriteBytes(folder_ / L"download\\bk265.exe.page.txt",
                                 publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256)));
         },
         vouched, L"更新情報(" + PagePath() + L")が読めませんでした。インストールを中止しました。"},
        {"an unsigned page", [&] { testing::WriteBytes(PagePath(), PageText("2.70:02700000", newHostDigest_)); }, vouched,
         L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a malformed signature",
         [&] {
             // Deleting the two characters after "sig=" leaves a signature that cannot be read,
             // reported like a missing one.
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             std::string page = testing::ReadBytes(PagePath());
             page.erase(page.find("sig=") + 4, 2);
             testing::WriteBytes(PagePath(), page);
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"an empty fifth argument", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), newHostDigest_, true, L""), L"使い方が間違っています。"},
        {"an MD5 fifth argument", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), newHostDigest_, true, InstallerDigest(DigestAlgorithm::Md5)),
         L"使い方が間違っています。"},
        {"a page signed by another key", [&] { SavePage(stranger, PageText("2.70:02700000", newHostDigest_)); }, vouched,
         L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a forged delegation",
         [&] {
             // stranger delegates to itself. No trusted key signed the delegation line.
             testing::WriteBytes(PagePath(),
                                 stranger.SignDelegated(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                        stranger.DelegationLineFor(stranger, settings::kProduct, now + 86400)));
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"an expired delegation",
         [&] {
             // The trusted key did issue this delegation, but it ended an hour ago.
             testing::WriteBytes(PagePath(),
                                 stranger.SignDelegated(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                        publisher_.DelegationLineFor(stranger, settings::kProduct, now - 3600)));
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a key delegated for another product signing this one's page",
         [&] {
             // A valid delegation, but for the product "b2-beta" and not settings::kProduct.
             testing::WriteBytes(PagePath(),
                                 stranger.SignDelegated(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                        publisher_.DelegationLineFor(stranger, L"b2-beta", now + 86400)));
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a page changed after its signature",
         [&] {
             // One byte of the signed page is altered afterwards, so the signature no longer
             // matches the page.
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             std::string page = testing::ReadBytes(PagePath());
             page[5] = '8';
             testing::WriteBytes(PagePath(), page);
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a page for another product",
         [&] {
             // Only the product claim differs. The serial and the expiry are those of a current
             // page.
             testing::WriteBytes(PagePath(), publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                             {.serial = 1000,
                                                              .product = L"b2-beta",
                                                              .expires = testing::TestPublisher::CurrentClaims().expires}));
         },
         vouched, L"更新情報が別の製品のためのものです。インストールを中止しました。"},
        {"a page without an expiry",
         [&] {
             // No expiry claim at all, which is reported as a missing item rather than as an
             // expired page.
             testing::WriteBytes(PagePath(), publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                             {.serial = 1000, .product = settings::kProduct}));
         },
         vouched, L"更新情報に必要な項目がありません。インストールを中止しました。"},
        {"an expired page",
         [&] {
             // Expired an hour ago. The message shows both the page's date and today's date, each
             // formatted by UtcDateText.
             testing::WriteBytes(PagePath(),
                                 publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                 {.serial = 1000, .product = settings::kProduct, .expires = now - 3600}));
         },
         vouched,
         L"更新情報の有効期限(" + UtcDateText(now - 3600) + L")が過ぎています(今日: " + UtcDateText(now) +
             L")。インストールを中止しました。"},
        {"a page without its serial and product",
         [&] {
             // Signed without the serial and product claims, so the page is refused as lacking
             // required items.
             testing::WriteBytes(PagePath(),
                                 publisher_.SignWithClaimLines(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256)));
         },
         vouched, L"更新情報に必要な項目がありません。インストールを中止しました。"},
        {"a page not newer than the installed host", [&] { SavePage(publisher_, PageText("2.65:02650300", newHostDigest_)); },
         vouched, L"更新情報のBecky!はインストール済みのものより新しくありません。インストールを中止しました。"},
        {"a second argument that differs from the page", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), L"00112233445566778899AABBCCDDEEFF", true, sha256),
         L"更新情報と引数のBecky!のMD5が一致しません。インストールを中止しました。"},
        {"a file of one's own beside a genuine page",
         [&] {
             // The page is genuine, but the installer is overwritten after the page was signed
             // over its SHA-256.
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             testing::WriteBytes(Installer(), kOwnFile);
         },
         UpdaterParameterText(Installer(), newHostDigest_, true, sha256),
         Installer() + L"...OK\r\nファイル(" + Installer() +
             L")の内容がダウンロードした時と違います。\r\nインストールを中止しました。"},
        // The installer must have the page's SHA-256, not the one its caller names.
        {"a file of one's own beside a genuine page, named by its own digest",
         [&] {
             // The fifth argument names the replacement file's own SHA-256. The page's digest
             // still decides, so the run is refused.
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             testing::WriteBytes(Installer(), kOwnFile);
         },
         UpdaterParameterText(Installer(), newHostDigest_, true, UpperHexText(DigestOfBytes(kOwnFile, DigestAlgorithm::Sha256))),
         Installer() + L"...OK\r\nファイル(" + Installer() +
             L")の内容がダウンロードした時と違います。\r\nインストールを中止しました。"},
    };
    // Every case starts from no page under either name and a freshly placed installer, because
    // earlier cases leave pages behind and overwrite the installer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(PagePath().c_str());
        ::DeleteFileW((folder_ / L"download\\bk265.exe.page.txt").c_str());
        PlaceInstaller();
        c.arrange();

        // Each run stops with the header "Kelvane" and the case's line. The installer is never
        // started, and the host must still be running.
        ExpectStopped(RunElevatedPart(c.arguments), Lines({L"Kelvane", c.line}));
        EXPECT_EQ(InstallerReceived(), kNotStarted);
        EXPECT_EQ(::WaitForSingleObject(host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was asked to close";
    }
}

}  // namespace
}  // namespace kelvane::testing_updater
