/*
 * Checks three rules applied to an update page before it is acted on. Digest text must be exactly
 * 32 hexadecimal digits, and an address may be opened only if it is a plain http or https URL.
 * FindUnusablePageValue returns the first reason a parsed manifest and its text cannot be used, or
 * nothing. Expected messages are compared whole, so their wording, quoting and truncation are part
 * of what is checked.
 */
#include "manifest/manifest_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf8_text.h"

namespace kelvane {
namespace {

constexpr wchar_t kDigest[] = L"0123456789ABCDEF0123456789ABCDEF";

TEST(ManifestRules, DigestTextIs32HexadecimalDigitsInEitherCase) {
    for (const wchar_t* text : {kDigest, L"0123456789abcdef0123456789abcdef", L"FFFFFFFFFFFFFFFFffffffffffffffff"})
        EXPECT_TRUE(IsDigestText(text)) << text;
    // A full-width zero is refused, so only ASCII digits and letters count.
    for (const wchar_t* text :
         {L"", L"0123456789ABCDEF0123456789ABCDE", L"0123456789ABCDEF0123456789ABCDEF0", L"0123456789ABCDEF0123456789ABCDEG",
          L" 123456789ABCDEF0123456789ABCDEF", L"0123456789ABCDEF0123456789ABCDE\"", L"0123456789ABCDEF0123456789ABCDE\uff10"})
        EXPECT_FALSE(IsDigestText(text)) << text;
}

TEST(ManifestRules, OpensOnlyPlainWebAddresses) {
    for (const wchar_t* address :
         {L"http://example.org/readme.html", L"HTTPS://example.org/", L"hTtP://x/?a=1&b='2'#c", L"http:x"})
        EXPECT_TRUE(IsOpenableWebAddress(address)) << address;
    // The scheme match ignores case and needs only the colon, since http:x passes. Spaces, quotes,
    // control characters including DEL and U+0085, other schemes, and bare paths or hosts are
    // refused.
    for (const wchar_t* address :
         {L"", L"file:///C:/Windows/System32/calc.exe", L"C:\\Windows\\System32\\calc.exe", L"\\\\server\\share\\x.exe",
          L"javascript:alert(1)", L"httpx://example.org/", L"ftp://example.org/", L" http://example.org/",
          L"http://example.org/a b", L"http://example.org/\"  -x", L"http://example.org/\t", L"http://example.org/\r\nx",
          L"http://example.org/\x7f", L"http://example.org/\x85", L"example.org/readme.html", L"http//example.org/"})
        EXPECT_FALSE(IsOpenableWebAddress(address)) << ToUtf8(address);
}

// Each row holds the two digest values and the Count set on the manifest, the page text with the
// site lines, and the expected message.
struct PageCase {
    const char* what;
    std::wstring md5;
    std::wstring b2md5;
    int32_t count;
    std::wstring manifestText;
    std::wstring expectedLine;  // empty: the page may be acted on
};

TEST(ManifestRules, FindsTheFirstValueThatMakesThePageUnusable) {
    const std::wstring usable = L"site0=r,http://a/bk270.exe\r\n";
    // Shows that a long bad value is quoted only by its first 40 characters followed by an
    // ellipsis.
    const std::wstring longJunk(100000, L'Z');
    const PageCase cases[] = {
        {"all good", kDigest, kDigest, 0, usable, L""},
        {"lower-case digests are still digest texts", L"0123456789abcdef0123456789abcdef", kDigest, 0, usable, L""},
        {"one usable mirror among others", kDigest, kDigest, 2, L"site0=r,http://a/setup.exe\r\nsite2=r,http://a/bk270.exe\r\n",
         L""},
        {"negative count: mirror 0", kDigest, kDigest, -5, usable, L""},
        {"bad md5", L"X\" \"Y", kDigest, 0, usable,
         L"更新情報の \"md5=\" の値が正しくありません: 'X\" \"Y' は32桁の16進数ではありません"},
        {"missing md5", L"", L"bad", 0, usable, L"更新情報の \"md5=\" の値が正しくありません: '' は32桁の16進数ではありません"},
        {"bad b2md5", kDigest, L"0123", 0, usable,
         L"更新情報の \"b2md5=\" の値が正しくありません: '0123' は32桁の16進数ではありません"},
        {"a long value is cut", kDigest, longJunk, 0, usable,
         L"更新情報の \"b2md5=\" の値が正しくありません: '" + std::wstring(40, L'Z') + L"…' は32桁の16進数ではありません"},
        {"no mirror line", kDigest, kDigest, 3, L"readme=http://x/\r\n",
         L"更新情報に使えるダウンロード先 (\"site0=\" から \"site3=\" まで) がありません: どれもありません"},
        {"only unusable names, and a usable one past count", kDigest, kDigest, 1,
         L"site0=r,http://a/setup.exe\r\nsite1=r,http://a/CON\r\nsite2=r,http://a/bk270.exe\r\n",
         L"更新情報に使えるダウンロード先 (\"site0=\" から \"site1=\" まで) がありません: \"site0=\" のファイル名 'setup.exe' は "
         L"\"bk\" で始まっていません"},
        {"a name beginning with bk that is no program", kDigest, kDigest, 0, L"site0=r,http://a/bk270.zip\r\n",
         L"更新情報に使えるダウンロード先 (\"site0=\" から \"site0=\" まで) がありません: \"site0=\" のファイル名 'bk270.zip' は "
         L"\".exe\" で終わっていません"},
        {"a name that is no plain file name", kDigest, kDigest, 1,
         L"site1=r,http://a/bk270.exe.\r\nsite2=r,http://a/bk270.exe\r\n",
         L"更新情報に使えるダウンロード先 (\"site0=\" から \"site1=\" まで) がありません: \"site1=\" のファイル名 'bk270.exe.' は安全なファイル名ではありません"},
    };
    // md5 is checked before b2md5. Mirrors are sought from site0 to siteN, where N is Count, and a
    // negative Count means site0 only. A usable mirror needs a name that starts with bk, ends in
    // .exe and passes the safe-name check. When none is usable, the reason given is that of the
    // first site line in range, and lines past Count are ignored.
    for (const PageCase& c : cases) {
        UpdateManifest manifest;
        manifest.MD5Def = c.md5;
        manifest.B2MD5Def = c.b2md5;
        manifest.Count = c.count;
        // value_or maps a usable page's nullopt to the empty expectation.
        EXPECT_EQ(FindUnusablePageValue(manifest, c.manifestText).value_or(L""), c.expectedLine) << c.what;
    }
}

}  // namespace
}  // namespace kelvane
