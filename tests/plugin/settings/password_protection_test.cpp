/*
 * Exercises ProtectPassword and UnprotectPassword as a pair. Stored text is one line of base64
 * that hides the password. A round trip keeps Latin-1 characters, and each character above 255
 * comes back as "?". Older plain base64 values still read as the password. A value that decodes as
 * base64 but no longer unprotects reads as damaged and empty.
 */
#include "plugin/settings/password_protection.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/latin1.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

TEST(PasswordProtection, RoundTripsAsLatin1) {
    const struct {
        const wchar_t* password;
        const wchar_t* readBack;
    } cases[] = {
        {L"", L""},
        {L"secret", L"secret"},
        {L"p\u00e4ss w\u00f6rd=+/", L"p\u00e4ss w\u00f6rd=+/"},
        {L"\u30d1\u30b9x", L"??x"},  // above 255: "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnprotectPassword(ProtectPassword(c.password)).password, c.readBack) << ToUtf8(c.password);
}

TEST(PasswordProtection, StoresNoReadableFormOnOneLine) {
    EXPECT_EQ(ProtectPassword(L""), L"");
    const std::wstring stored = ProtectPassword(L"secret");
    // Only base64 characters and whole groups of four, so the stored value fits on one settings
    // line.
    EXPECT_EQ(stored.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::wstring::npos);
    EXPECT_EQ(stored.size() % 4, 0u);
    // Even after the base64 layer is removed, the bytes of "secret" do not appear.
    EXPECT_EQ(DecodeBase64(NarrowLatin1(stored)).find("secret"), std::string::npos);
    EXPECT_NE(stored, ProtectPassword(L"secret2"));
}

// These are not damaged. For "c2VjcmV0c2U" (11 characters), the two full groups give "secret" and
// the 3 left over are dropped. "abc" has no full group and so reads as empty.
TEST(PasswordProtection, PlainBase64AndBrokenValuesStillRead) {
    const struct {
        const wchar_t* stored;
        const wchar_t* password;
    } cases[] = {
        {L"c2VjcmV0", L"secret"},
        {L"cORzcw==", L"p\u00e4ss"},
        {L"c2VjcmV0c2U", L"secret"},  // a trailing short group is ignored
        {L"abc", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        const StoredPassword read = UnprotectPassword(c.stored);
        EXPECT_EQ(read.password, c.password) << ToUtf8(c.stored);
        EXPECT_FALSE(read.damaged) << ToUtf8(c.stored);
    }
}

TEST(PasswordProtection, AProtectedValueThatNoLongerUnprotectsIsDamagedNotThePassword) {
    const std::string blob = DecodeBase64(NarrowLatin1(ProtectPassword(L"secret")));
    // The protected bytes are cut to one short, to half, and to 24. Each cut is re-encoded as
    // valid base64, so only the unprotect step can notice.
    for (const size_t kept : {blob.size() - 1, blob.size() / 2, size_t{24}}) {
        const StoredPassword read = UnprotectPassword(WidenLatin1(EncodeBase64(blob.substr(0, kept))));
        EXPECT_TRUE(read.damaged) << kept;
        EXPECT_EQ(read.password, L"") << kept;
    }
}

}  // namespace
}  // namespace kelvane
