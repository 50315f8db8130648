// Checks of a library that trusts a publisher's key: pages that publisher signed are acted on,
// every other page ends the check before anything is asked, written or downloaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "build_settings.h"
#include "manifest/page_claims.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"
#include "tests/support/test_publisher.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using testing::TestPublisher;

// Both the retired and the current publisher keys are trusted. The stranger's key is not.
class SignedPages : public CheckTest {
protected:
    void SetUp() override {
        CheckTest::SetUp();
        // Two trusted keys, as while a publisher rotates them.
        ::SetEnvironmentVariableW(L"KELVANE_TEST_TRUSTED_KEYS",
                                  (retired.PublicKeyText() + L"," + publisher.PublicKeyText()).c_str());
    }

    // The signature covers both the page text and the installer's SHA-256.
    std::string SignedText(const ManifestPage& page) const { return publisher.Sign(page.Text(), installerSha256); }

    TestPublisher retired, publisher;
    TestPublisher stranger;  // trusted by nobody
};

TEST_F(SignedPages, ASignedPageIsActedOnAndTheUpdaterChecksTheSha256) {
    PublishRaw(SignedText(NewerHostPage()));
    const HostRun run = RunMenuCheck(AcceptInstall());
    ExpectWindow(run, {.checkEnabled = true, .status = L"インストール中です。"});
    // The signed SHA-256 reaches the updater as the last argument after "S", widened byte by byte.
    EXPECT_THAT(UpdaterCommandLine(), EndsWith(L" S \"" + std::wstring(installerSha256.begin(), installerSha256.end()) + L"\""));
}

TEST_F(SignedPages, AnInstallerThatMatchesOnlyTheMd5IsADigestMismatch) {
    // The signed digest is 64 'A's, not the installer's. The installer then fails its SHA-256
    // check, though the page's MD5 still matches it.
    PublishRaw(publisher.Sign(NewerHostPage().Text(), std::string(64, 'A')));
    std::vector<std::wstring> steps = AcceptInstall();
    // The download failure raises one more plain dialog, which this answer closes with OK.
    steps.push_back(Answer(kPlainCaption, kOk));
    const HostRun run = RunMenuCheck(steps);
    ExpectWindow(run, {.checkEnabled = true, .status = L"MD5チェック中です。\r\nダウンロードに失敗しました。"});
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

// One way of spoiling a signed page. name becomes the test's name, make builds the published text,
// and line is the status line expected last.
struct RefusedCase {
    const char* name;
    // make receives the signed text, the same page unsigned, the untrusted publisher and the
    // installer digest, and uses whichever it needs.
    std::string (*make)(const std::string& signedText, const std::string& manifestText, const TestPublisher& stranger,
                        const std::string& installerSha256);
    std::wstring line;
};

const std::wstring kUnsigned = L"更新情報に発行元の署名がないため、中止しました。";
const std::wstring kMalformed = L"更新情報の署名が正しい形ではないため、中止しました。";
const std::wstring kInvalid =
    L"更新情報の署名を確かめられないため(信頼する発行元の署名でないか、署名の後で書き換えられています)、中止しました。";

// Returns everything from the last "sig=" to the end. The text must contain "sig=", because rfind
// otherwise gives npos and substr throws std::out_of_range.
std::string SignatureLine(const std::string& signedText) { return signedText.substr(signedText.rfind("sig=")); }
// Returns everything before the last "sig=", which is the signed text without its signature line.
std::string WithoutSignatureLine(const std::string& signedText) { return signedText.substr(0, signedText.rfind("sig=")); }

class RefusedSignedPage : public SignedPages, public ::testing::WithParamInterface<RefusedCase> {};

// A refused page ends the check right after the fetch. No dialog is raised, and the settings are
// shown. Nothing but Kelvanew.exe is in AppPath, and the installer is never requested.
TEST_P(RefusedSignedPage, EndsRightAfterTheFetchWithOneLine) {
    const ManifestPage page = NewerHostPage();
    PublishRaw(GetParam().make(SignedText(page), page.Text(), stranger, installerSha256));
    // No answers are prepared, so any dialog would show up in AnsweredDialogs.
    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true, .status = L"Verチェック中です。\r\n" + GetParam().line});
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvanew.exe"}));
    EXPECT_EQ(served->RequestsFor("bk270.exe"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RefusedSignedPage,
    ::testing::Values(RefusedCase{"Unsigned",
                                  [](const std::string&, const std::string& text, const TestPublisher&, const std::string&) {
                                      // The page text as published, with no signature line at all,
                                      // must read as unsigned.
                                      return text;
                                  },
                                  kUnsigned},
                      RefusedCase{"FieldChangedAfterSigning",
                                  [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
                                      std::string changed = s;
                                      // Replaces the 8 characters "ver=2.70" with 8 others. The
                                      // signature is well formed but no longer matches the text.
                                      changed.replace(changed.find("ver=2.70"), 8, "ver=2.71");
                                      return changed;
                                  },
                                  kInvalid},
                      RefusedCase{"AnUntrustedKeysSignature",
                                  [](const std::string&, const std::string& text, const TestPublisher& stranger,
                                     const std::string& sha) { return stranger.Sign(text, sha); },
                                  kInvalid},
                      RefusedCase{"SignatureCutShort",
                                  [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
                                      // Drops the last four characters and ends the line again, so
                                      // the signature line loses part of its value.
                                      return s.substr(0, s.size() - 4) + "\r\n";
                                  },
                                  kMalformed},
                      RefusedCase{"SignatureNotHexadecimal",
                                  [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
                                      // The signature value is replaced with 128 characters of
                                      // 'Z', which is not a hexadecimal digit.
                                      return WithoutSignatureLine(s) + "sig=" + std::string(128, 'Z') + "\r\n";
                                  },
                                  kMalformed},
                      RefusedCase{"TwoSignatureLines",
                                  [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
                                      // A copy of the signature line is appended, so the page
                                      // carries two.
                                      return s + SignatureLine(s);
                                  },
                                  kMalformed},
                      RefusedCase{"SignatureLineMoved",
                                  [](const std::string& s, const std::string& text, const TestPublisher&, const std::string&) {
                                      // Here the signed text is assumed to begin with the page
                                      // text. The lines the signer added after the page text now
                                      // follow the signature line instead of preceding it.
                                      return text + SignatureLine(s) + WithoutSignatureLine(s).substr(text.size());
                                  },
                                  kMalformed}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---- What a signed page says of itself ----------------------------------------------------------

class PageClaimsUnderTheSignature : public SignedPages {
protected:
    // A page that finds the installed host up to date: an accepted page ends the check at once.
    std::string UpToDateText() const {
        ManifestPage page;
        // The ver value joins the shown version 2.65 with kOldHostNumber, which is what the
        // accepted status line names.
        page.ver = std::string("2.65:") + kOldHostNumber;
        return page.Text();
    }
    std::string SignedWith(const PageClaims& claims) const { return publisher.Sign(UpToDateText(), installerSha256, claims); }
    // The claim lines are written as given, so missing or malformed fields can be signed, which
    // PageClaims cannot express.
    std::string SignedWithLines(const std::string& claimLines) const {
        return publisher.SignWithClaimLines(UpToDateText() + claimLines, installerSha256);
    }
    // Starts from the publisher's current claims and overrides the serial and expiry. Passing
    // std::nullopt drops the expiry.
    static PageClaims Claims(uint64_t serial, std::optional<UtcSeconds> expires = TestPublisher::CurrentClaims().expires) {
        PageClaims claims = TestPublisher::CurrentClaims();
        claims.serial = serial;
        claims.expires = expires;
        return claims;
    }
    // The highest accepted serial is stored under [Set] PageSerial.
    std::wstring StoredSerial() const { return Setting(L"Set", L"PageSerial"); }

    struct Case {
        const char* name;
        std::string page;
        std::wstring storedBefore;  // "<none>": no value
        std::wstring storedAfter;
        std::wstring line;  // empty: accepted
    };

    // Publishes c.page and runs one check without answers. Then it matches the status for an
    // accepted or a refused page, and compares the stored serial with c.storedAfter.
    void Expect(const Case& c) {
        SCOPED_TRACE(c.name);
        if (c.storedBefore != L"<none>") WriteSetting(L"Set", L"PageSerial", c.storedBefore);
        PublishRaw(c.page);
        const HostRun run = RunMenuCheck({});
        EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
        if (c.line.empty()) {
            EXPECT_THAT(StatusOf(run), ::testing::StartsWith(L"最新VerのBecky!(2.65)であろうと思われます。")) << run.Text();
        } else {
            ExpectWindow(run, {.settingsShown = true, .checkEnabled = true, .status = L"Verチェック中です。\r\n" + c.line});
        }
        EXPECT_EQ(StoredSerial(), c.storedAfter);
        // No case reaches a download, because an accepted page is up to date and a refused one
        // stops first.
        EXPECT_EQ(served->RequestsFor("bk270.exe"), 0u);
    }
};

const std::wstring kFieldsMissing = L"更新情報に必要な項目がないため、中止しました。";
const std::wstring kOlder = L"更新情報が以前に受け取ったものより古いため、中止しました。";
const std::wstring kOtherProduct = L"更新情報が別の製品のためのものであるため、中止しました。";

// Every case is refused, and the stored serial keeps its earlier value.
TEST_F(PageClaimsUnderTheSignature, APageNotCurrentForThisBuildEndsWithOneLineAndTheStoredSerialStays) {
    const UtcSeconds now = std::time(nullptr);
    const std::wstring expired =
        L"更新情報の有効期限(" + UtcDateText(now - 3600) + L")が過ぎているため、中止しました。(今日: " + UtcDateText(now) + L")";
    const Case cases[] = {
        {"no serial", SignedWithLines("product=b2-release\r\n"), L"<none>", L"<none>", kFieldsMissing},
        {"no product", SignedWithLines("serial=5\r\n"), L"<none>", L"<none>", kFieldsMissing},
        {"a serial of 2^63", SignedWithLines("serial=9223372036854775808\r\nproduct=b2-release\r\n"), L"3", L"3", kFieldsMissing},
        {"a serial of non-digits", SignedWithLines("serial=12ab\r\nproduct=b2-release\r\n"), L"3", L"3", kFieldsMissing},
        {"a serial only in a mirror's address",
         publisher.SignWithClaimLines(
             UpToDateText() + "site0=r,http://m.example/get?serial=5000/bk270.exe\r\n" + "product=b2-release\r\n",
             installerSha256),
         L"3", L"3", kFieldsMissing},
        {"an older page", SignedWith(Claims(1000)), L"2000", L"2000", kOlder},
        {"another product's page",
         publisher.Sign(UpToDateText(), installerSha256,
                        {.serial = 1000, .product = L"b2-beta", .expires = TestPublisher::CurrentClaims().expires}),
         L"999", L"999", kOtherProduct},
        {"an expired page", SignedWith(Claims(1000, now - 3600)), L"999", L"999", expired},
        {"no expiry", SignedWith(Claims(1000, std::nullopt)), L"999", L"999", kFieldsMissing},
    };
    for (const Case& c : cases) Expect(c);
}

TEST_F(PageClaimsUnderTheSignature, ACurrentPageIsActedOnAndItsSerialKeptWhenHigher) {
    const UtcSeconds now = std::time(nullptr);
    // A page is accepted when its serial is at least the stored one, and the stored serial only
    // rises. Page 1000 against stored 1000 stays 1000, and page 1001 against 1000 stores 1001. A
    // stored value that is not a valid serial counts as none, so 1000 replaces "12x" and also
    // 2^63.
    const Case cases[] = {
        {"the first page", SignedWith(Claims(1000)), L"<none>", L"1000", L""},
        {"the same page again", SignedWith(Claims(1000)), L"1000", L"1000", L""},
        {"a newer page", SignedWith(Claims(1001)), L"1000", L"1001", L""},
        {"a page expiring in a minute", SignedWith(Claims(1001, now + 60)), L"1001", L"1001", L""},
        {"a stored serial damaged", SignedWith(Claims(1000)), L"12x", L"1000", L""},
        {"a stored serial past 2^63 - 1", SignedWith(Claims(1000)), L"9223372036854775808", L"1000", L""},
    };
    for (const Case& c : cases) Expect(c);
}

// The retired key (the one kept offline) vouching for a daily key that no installed library knows.
TEST_F(PageClaimsUnderTheSignature, ADelegatedKeysPageIsActedOnOnlyWhileTheDelegationHolds) {
    // next's key is in no trusted list, so its page can be acted on only through a delegation.
    const TestPublisher next;
    // later is one day (86400 seconds) ahead, used as the delegation's expiry.
    const UtcSeconds now = std::time(nullptr), later = now + 86400;
    // Every page here carries serial 1000 and differs only in its delegation line.
    const auto signedByNext = [&](const std::string& delegationLine) {
        return next.SignDelegated(UpToDateText(), installerSha256, delegationLine, Claims(1000));
    };
    // Only a delegation by the trusted retired key, unexpired and for this product, is accepted,
    // storing 1000. A forged, expired or other-product delegation is refused as an invalid
    // signature.
    const Case cases[] = {
        {"a delegated key", signedByNext(retired.DelegationLineFor(next, settings::kProduct, later)), L"999", L"1000", L""},
        {"a forged delegation", signedByNext(stranger.DelegationLineFor(next, settings::kProduct, later)), L"999", L"999",
         kInvalid},
        {"an expired delegation", signedByNext(retired.DelegationLineFor(next, settings::kProduct, now - 3600)), L"999", L"999",
         kInvalid},
        {"a key delegated for another product signing this one's page",
         signedByNext(retired.DelegationLineFor(next, L"b2-beta", later)), L"999", L"999", kInvalid},
    };
    for (const Case& c : cases) Expect(c);
}

}  // namespace
}  // namespace kelvane::testing_host
