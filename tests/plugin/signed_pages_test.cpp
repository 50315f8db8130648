// Checks of a library that trusts a publisher's key: pages that publisher signed are acted on,
// every other page ends the check before anything is asked, written or downloaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "plugin/window/form1_controls.h"
#include "test_publisher.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using testing::TestPublisher;
using ::testing::EndsWith;

class SignedPages : public CheckTest {
protected:
    void SetUp() override {
        CheckTest::SetUp();
        // Two trusted keys, as while a publisher rotates them.
        ::SetEnvironmentVariableW(L"KELVANE_TEST_TRUSTED_KEYS", (retired.PublicKeyText() + L"," + publisher.PublicKeyText()).c_str());
    }

    std::string SignedText(const ManifestPage& page) const { return publisher.Sign(page.Text(), installerSha256); }

    TestPublisher retired, publisher;
    TestPublisher stranger;  // trusted by nobody
};

TEST_F(SignedPages, ASignedPageIsActedOnAndTheUpdaterChecksTheSha256) {
    PublishRaw(SignedText(NewerHostPage()));
    const HostRun run = RunMenuCheck(AcceptInstall());
    ExpectWindow(run, {.checkEnabled = true, .status = L"インストール中です。"});
    EXPECT_THAT(UpdaterCommandLine(), EndsWith(L" S \"" + std::wstring(installerSha256.begin(), installerSha256.end()) + L"\""));
}

TEST_F(SignedPages, AnInstallerThatMatchesOnlyTheMd5IsADigestMismatch) {
    PublishRaw(publisher.Sign(NewerHostPage().Text(), std::string(64, 'A')));
    std::vector<std::wstring> steps = AcceptInstall();
    steps.push_back(Answer(kPlainCaption, kOk));
    const HostRun run = RunMenuCheck(steps);
    ExpectWindow(run, {.checkEnabled = true, .status = L"MD5チェック中です。\r\nダウンロードに失敗しました。"});
    EXPECT_EQ(UpdaterCommandLine(false), L"");
}

struct RefusedCase {
    const char* name;
    std::string (*make)(const std::string& signedText, const std::string& manifestText, const TestPublisher& stranger,
                        const std::string& installerSha256);
    std::wstring line;
};

const std::wstring kUnsigned = L"更新情報に発行元の署名がないため、中止しました。";
const std::wstring kMalformed = L"更新情報の署名が正しい形ではないため、中止しました。";
const std::wstring kInvalid =
    L"更新情報の署名を確かめられないため(信頼する発行元の署名でないか、署名の後で書き換えられています)、中止しました。";

std::string SignatureLine(const std::string& signedText) { return signedText.substr(signedText.rfind("sig=")); }
std::string WithoutSignatureLine(const std::string& signedText) { return signedText.substr(0, signedText.rfind("sig=")); }

class RefusedSignedPage : public SignedPages, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSignedPage, EndsRightAfterTheFetchWithOneLine) {
    const ManifestPage page = NewerHostPage();
    PublishRaw(GetParam().make(SignedText(page), page.Text(), stranger, installerSha256));
    const HostRun run = RunMenuCheck({});

    EXPECT_TRUE(AnsweredDialogs(run).empty()) << run.Text();
    ExpectWindow(run, {.settingsShown = true, .checkEnabled = true,
                       .status = L"Verチェック中です。\r\n" + GetParam().line});
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvanew.exe"}));
    EXPECT_EQ(served->RequestsFor("bk270.exe"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, RefusedSignedPage, ::testing::Values(
    RefusedCase{"Unsigned", [](const std::string&, const std::string& text, const TestPublisher&, const std::string&) {
        return text;
    }, kUnsigned},
    RefusedCase{"FieldChangedAfterSigning", [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
        std::string changed = s;
        changed.replace(changed.find("ver=2.70"), 8, "ver=2.71");
        return changed;
    }, kInvalid},
    RefusedCase{"AnUntrustedKeysSignature", [](const std::string&, const std::string& text, const TestPublisher& stranger,
                                               const std::string& sha) { return stranger.Sign(text, sha); }, kInvalid},
    RefusedCase{"SignatureCutShort", [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
        return s.substr(0, s.size() - 4) + "\r\n";
    }, kMalformed},
    RefusedCase{"SignatureNotHexadecimal", [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
        return WithoutSignatureLine(s) + "sig=" + std::string(128, 'Z') + "\r\n";
    }, kMalformed},
    RefusedCase{"TwoSignatureLines", [](const std::string& s, const std::string&, const TestPublisher&, const std::string&) {
        return s + SignatureLine(s);
    }, kMalformed},
    RefusedCase{"SignatureLineMoved", [](const std::string& s, const std::string& text, const TestPublisher&, const std::string&) {
        return text + SignatureLine(s) + WithoutSignatureLine(s).substr(text.size());
    }, kMalformed}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane::testing_host
