/*
 * Tests the reading of an update page from start to end. ExtractManifestBlock cuts the block out
 * of the page by its tag, and DecodeManifestBlock and DecodeManifestPage unscramble it with a key
 * and decode it as Base64 into CR LF lines. ParseManifest then fills the UpdateManifest fields,
 * and PickMirror uses the count and a 32-bit draw to pick one site line into a ChosenMirror.
 * DrawMirrorNumber, ListMirrors and ManifestInteger are also tested alone, including counts, draws
 * and hostile pages at their limits.
 */
#include "manifest/update_manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/latin1.h"
#include "manifest/manifest_page.h"

namespace kelvane {
namespace {

constexpr int kKey = 7;

// Builds a page from manifest text with publish::WriteManifestPage and widens its bytes as
// Latin-1, which is the form DecodeManifestPage takes.
std::wstring PageOf(std::string_view manifestText, int key = kKey) {
    return WidenLatin1(publish::WriteManifestPage(manifestText, key));
}

// The page's values and the mirror the draw picks, as a check reads them.
struct Parsed : UpdateManifest, ChosenMirror {};

// Reads the text in the same order a check does: ParseManifest first, then PickMirror with the
// Count it found. PickMirror's result is ignored here.
Parsed Parse(std::wstring_view manifestText, uint32_t draw = 0) {
    Parsed parsed;
    ParseManifest(manifestText, parsed);
    PickMirror(manifestText, parsed.Count, draw, parsed);
    return parsed;
}

// A page and the block ExtractManifestBlock is expected to cut from it.
struct BlockCase {
    const char* what;
    std::wstring page;
    std::wstring block;
};

// The opening tag must match exactly except for letter case. Single quotes or a doubled space make
// it unrecognised, and then the whole page is returned. The character right after the tag is
// always dropped. The block is trimmed only when an end tag follows, and the first tag found wins.
TEST(ManifestBlock, IsCutOutByTheTagRules) {
    const BlockCase cases[] = {
        {"upper-case tag", L"x<FONT COLOR=\"#FFFFFF\">\nABCD</FONT>y", L"ABCD"},
        {"lower-case tags", L"<font color=\"#ffffff\">\r\nABCD</font>", L"ABCD"},
        {"blanks around the block", L"<FONT COLOR=\"#FFFFFF\">\n \t ABCD \r\n</Font>", L"ABCD"},
        {"no separator loses a character", L"<FONT COLOR=\"#FFFFFF\">ABCD</FONT>", L"BCD"},
        {"no end tag: rest untrimmed", L"<FONT COLOR=\"#FFFFFF\">\n ABCD \r\n", L" ABCD \r\n"},
        {"tag at the very end", L"<FONT COLOR=\"#FFFFFF\">", L""},
        {"single quotes: whole page", L"<FONT COLOR='#FFFFFF'>\nAB</FONT>", L"<FONT COLOR='#FFFFFF'>\nAB</FONT>"},
        {"two spaces: whole page", L"<FONT  COLOR=\"#FFFFFF\">\nAB</FONT>", L"<FONT  COLOR=\"#FFFFFF\">\nAB</FONT>"},
        {"first tag counts", L"<FONT COLOR=\"#FFFFFF\">\nA</FONT><FONT COLOR=\"#FFFFFF\">\nB</FONT>", L"A"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractManifestBlock(c.page), c.block) << c.what;
}

// CR, LF and CR LF each count as one line end, so "\n\r" is two line ends and gives an empty line.
// A last line without an end gets CR LF added.
TEST(ManifestBlock, DecodesEveryLineEndToCrLf) {
    const std::wstring expected = L"count=0\r\nver=2.70:02700000\r\n\r\nend\r\n";
    for (const char* text :
         {"count=0\r\nver=2.70:02700000\r\n\r\nend", "count=0\nver=2.70:02700000\n\nend\n", "count=0\rver=2.70:02700000\r\rend\r",
          "count=0\r\nver=2.70:02700000\n\rend\r\n", "count=0\r\nver=2.70:02700000\r\n\r\nend\0ignored"})
        EXPECT_EQ(DecodeManifestPage(PageOf(std::string_view(text, std::char_traits<char>::length(text))), kKey), expected)
            << text;
}

// Each plain character is shifted down by the key, which is the scrambling DecodeManifestBlock
// undoes before reading Base64. Decoded text gains a closing CR LF, and empty input stays empty.
TEST(ManifestBlock, DecodesBase64GroupsWithAndWithoutFill) {
    // "M" = "TQ==", "Ma" = "TWE=", "Man" = "TWFu"; a short last group is dropped.
    const struct {
        const char* plain;
        const wchar_t* decoded;
    } cases[] = {{"TWFu", L"Man\r\n"}, {"TWFuTWE=", L"ManMa\r\n"}, {"TWFuTQ==", L"ManM\r\n"}, {"TWFuTQ", L"Man\r\n"}, {"", L""}};
    for (const auto& c : cases) {
        std::string scrambled = c.plain;
        for (char& ch : scrambled) ch = static_cast<char>(ch - kKey);
        EXPECT_EQ(DecodeManifestBlock(WidenLatin1(scrambled), kKey), c.decoded) << c.plain;
    }
}

TEST(ManifestBlock, OnlyTheRightKeyDecodes) {
    const std::wstring page = PageOf("count=3\r\n");
    EXPECT_EQ(DecodeManifestPage(page, kKey), L"count=3\r\n");
    // A key one off still decodes to something, just not the original text. The test only requires
    // that the result differs.
    EXPECT_NE(DecodeManifestPage(page, kKey + 1), L"count=3\r\n");
}

// With count=1, both site0 and site1 can be drawn. The other keys each appear once so every field
// has one source.
constexpr std::wstring_view kFullManifest =
    L"count=1\r\n"
    L"site0=http://ref0/,http://mirror0.example/files/bk270.exe\r\n"
    L"site1=http://ref1/,http://mirror1.example/bk270.exe\r\n"
    L"readme=http://example/readme.html\r\n"
    L"md5=0123456789ABCDEF0123456789ABCDEF\r\n"
    L"ver=2.70:02700000\r\n"
    L"b2md5=FEDCBA9876543210FEDCBA9876543210\r\n"
    L"kelvanever=1013\r\n";

TEST(ManifestParse, FillsEveryField) {
    const Parsed m = Parse(kFullManifest, 0);
    EXPECT_EQ(m.Count, 1);
    EXPECT_EQ(m.B2EXERef, L"http://ref0/");
    EXPECT_EQ(m.B2EXEURL, L"http://mirror0.example/files/bk270.exe");
    EXPECT_EQ(m.B2EXEName, L"bk270.exe");
    EXPECT_EQ(m.ReadmeURL, L"http://example/readme.html");
    EXPECT_EQ(m.MD5Def, L"0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(m.VerDisplay, L"2.70");
    EXPECT_EQ(m.VerDef, L"02700000");
    EXPECT_EQ(m.B2MD5Def, L"FEDCBA9876543210FEDCBA9876543210");
    EXPECT_EQ(m.KelvaneVer, L"1013");
    // With count=1, UINT32_MAX draws mirror 1, whose Referer is ref1.
    EXPECT_EQ(Parse(kFullManifest, UINT32_MAX).B2EXERef, L"http://ref1/");
}

struct ParseCase {
    const char* what;
    std::wstring text;
    uint32_t draw;
    std::wstring Parsed::*field;
    std::wstring expected;
};

// Keys are found anywhere in the text, and the first match wins, even inside another key's line.
// For example, "md5=" matches inside "b2md5=", and "ver=" matches inside "kelvanever=". In that
// case the display runs up to the next colon across the line end.
TEST(ManifestParse, FollowsTheKeyRules) {
    using M = Parsed;
    const ParseCase cases[] = {
        {"b2md5 ahead of md5 gives its digest", L"b2md5=BBBB\r\nmd5=AAAA\r\n", 0, &M::MD5Def, L"BBBB"},
        {"key need not start a line", L"xmd5=AAAA\r\n", 0, &M::MD5Def, L"AAAA"},
        {"keys are case-sensitive", L"MD5=AAAA\r\n", 0, &M::MD5Def, L""},
        {"kelvanever ahead of ver: ver found inside it", L"kelvanever=1013\r\nver=2.70:02700000\r\n", 0, &M::VerDisplay,
         L"1013\r\nver=2.70"},
        {"kelvanever ahead of ver: number from the next colon", L"kelvanever=1013\r\nver=2.70:02700000\r\n", 0, &M::VerDef,
         L"02700000"},
        {"ver with spaces: display", L"ver= 2.70 beta : 02700000 \r\n", 0, &M::VerDisplay, L"2.70 beta"},
        {"ver with spaces: number", L"ver= 2.70 beta : 02700000 \r\n", 0, &M::VerDef, L"02700000"},
        {"ver without any colon: display", L"ver=2.70\r\n", 0, &M::VerDisplay, L"2.70"},
        {"ver without any colon: no number", L"ver=2.70\r\n", 0, &M::VerDef, L""},
        {"mirror 1 is not found inside mirror 11", L"count=11\r\nsite11=r11,http://a/bk11.exe\r\nsite1=r1,http://b/bk1.exe\r\n",
         0x17FFFFFF, &M::B2EXEURL, L"http://b/bk1.exe"},
        {"mirror 11 is its own line", L"count=11\r\nsite1=r1,http://b/bk1.exe\r\nsite11=r11,http://a/bk11.exe\r\n", UINT32_MAX,
         &M::B2EXEURL, L"http://a/bk11.exe"},
        {"no comma: empty Referer", L"site0=http://a/bk.exe\r\n", 0, &M::B2EXERef, L""},
        {"no comma: whole value is the address", L"site0=http://a/bk.exe\r\n", 0, &M::B2EXEURL, L"http://a/bk.exe"},
        {"parts after the first comma stay untrimmed", L"site0=r ,  http://a/b,k.exe\r\n", 0, &M::B2EXEURL,
         L"  http://a/b,k.exe"},
        {"no slash: whole address is the name", L"site0=r,bk270.exe\r\n", 0, &M::B2EXEName, L"bk270.exe"},
        {"no count: always mirror 0", L"site0=r0,http://a/bk0.exe\r\nsite1=r1,http://a/bk1.exe\r\n", UINT32_MAX, &M::B2EXEName,
         L"bk0.exe"},
        {"negative count: mirror 0", L"count=-4\r\nsite0=r0,http://a/bk0.exe\r\n", UINT32_MAX, &M::B2EXEName, L"bk0.exe"},
        {"unsafe name: no file name", L"site0=r,http://a/..\r\n", 0, &M::B2EXEName, L""},
        {"name the updater refuses: no file name", L"site0=r,http://a/setup.exe\r\n", 0, &M::B2EXEName, L""},
        {"name the updater refuses: address kept", L"site0=r,http://a/setup.exe\r\n", 0, &M::B2EXEURL, L"http://a/setup.exe"},
        {"name longer than a file name can be", L"site0=r,http://a/bk" + std::wstring(254, L'x') + L"\r\n", 0, &M::B2EXEName,
         L""},
        {"longest name", L"site0=r,http://a/bk" + std::wstring(249, L'x') + L".exe\r\n", 0, &M::B2EXEName,
         L"bk" + std::wstring(249, L'x') + L".exe"},
        {"no kelvanever: 0", L"ver=1:2\r\n", 0, &M::KelvaneVer, L"0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text, c.draw).*c.field, c.expected) << c.what;
}

// A second parse over the same object keeps VerDef, MD5Def and B2MD5Def from the first page, even
// when the new page has none. ReadmeURL and VerDisplay come back empty, and KelvaneVer resets to
// "0".
TEST(ManifestParse, KeepsLastingFieldsAndRestartsTheCheckValues) {
    Parsed m;
    ParseManifest(kFullManifest, m);
    EXPECT_TRUE(PickMirror(kFullManifest, m.Count, 0, m));
    // With count 5 and draw 0, mirror 0 is picked. The page has no site0 line, so PickMirror fails
    // and leaves the earlier mirror fields untouched.
    ParseManifest(L"count=5\r\nsite3=r,http://x/y\r\n", m);
    EXPECT_FALSE(PickMirror(L"count=5\r\nsite3=r,http://x/y\r\n", m.Count, 0, m));
    EXPECT_EQ(m.VerDef, L"02700000");
    EXPECT_EQ(m.MD5Def, L"0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(m.B2MD5Def, L"FEDCBA9876543210FEDCBA9876543210");
    EXPECT_EQ(m.B2EXEURL, L"http://mirror0.example/files/bk270.exe");  // mirror 0 has no line now
    EXPECT_EQ(m.B2EXEName, L"bk270.exe");
    EXPECT_EQ(m.Count, 5);
    EXPECT_EQ(m.ReadmeURL, L"");
    EXPECT_EQ(m.VerDisplay, L"");
    EXPECT_EQ(m.KelvaneVer, L"0");
}

// A count that is not an integer throws ConversionError, and the message names both the key and
// the bad value.
TEST(ManifestParse, NonIntegerCountIsAConversionErrorNamingTheKey) {
    UpdateManifest m;
    try {
        ParseManifest(L"count=3x\r\nsite0=r,http://a/bk.exe\r\n", m);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_NE(e.message().find(L"count="), std::wstring::npos);
        EXPECT_NE(e.message().find(L"3x"), std::wstring::npos);
    }
    // Leading zeros, a leading blank and a minus sign are accepted. An empty value and 2^31 throw.
    EXPECT_EQ(ManifestInteger(L"ver=", L"02700000"), 2700000);
    EXPECT_EQ(ManifestInteger(L"count=", L" -3"), -3);
    EXPECT_THROW(ManifestInteger(L"kelvanever=", L""), ConversionError);
    EXPECT_THROW(ManifestInteger(L"kelvanever=", L"2147483648"), ConversionError);
}

// Every expected mirror equals ((count + 1) × draw) >> 32 computed in 64 bits. For example, 10 ×
// 0xFFFFFFFF >> 32 = 9, and 2^31 × 2^31 >> 32 = 0x40000000. Counts of zero or below give mirror 0.
TEST(MirrorDraw, CoversZeroToCountWithoutOverflow) {
    const struct {
        int32_t count;
        uint32_t draw;
        int32_t mirror;
    } cases[] = {{0, UINT32_MAX, 0},    {-1, UINT32_MAX, 0},
                 {INT32_MIN, 12345, 0}, {1, 0x7FFFFFFF, 0},
                 {1, 0x80000000, 1},    {9, 0, 0},
                 {9, UINT32_MAX, 9},    {INT32_MAX, UINT32_MAX, INT32_MAX},
                 {INT32_MAX, 0, 0},     {INT32_MAX, 0x80000000, 0x40000000}};
    for (const auto& c : cases) EXPECT_EQ(DrawMirrorNumber(c.count, c.draw), c.mirror) << c.count << " " << c.draw;
}

// ListMirrors returns one entry per site number from 0 to count, in number order. The first line
// for each number wins, and the key may sit inside a longer key ("xsite0=" counts). Padded numbers
// such as "site01", a bare "site=", and numbers above count are skipped. A reserved name like CON
// gives an empty name.
TEST(MirrorList, FindsFirstLinesOfCanonicalNumbersUpToCount) {
    const std::wstring text =
        L"count=3\r\nsite2=r2,http://a/bk2.exe\r\nsite01=bad,http://a/bk01.exe\r\nxsite0=r0,bk0.exe\r\n"
        L"site2=later,http://a/late.exe\r\nsite4=r4,http://a/bk4.exe\r\nsite=r,x\r\nsite3=r3,http://a/CON\r\n";
    const auto mirrors = ListMirrors(text, 3);
    ASSERT_EQ(mirrors.size(), 3u);
    EXPECT_EQ(mirrors[0].number, 0);
    EXPECT_EQ(mirrors[0].url, L"bk0.exe");
    EXPECT_EQ(mirrors[1].number, 2);
    EXPECT_EQ(mirrors[1].referer, L"r2");
    EXPECT_EQ(mirrors[1].name, L"bk2.exe");
    EXPECT_EQ(mirrors[2].number, 3);
    EXPECT_EQ(mirrors[2].name, L"");
}

// All 30000 keys share one line, so every value runs to that line's end. The entries must point
// into the text itself. The later site0 line is ignored because the first match wins.
TEST(MirrorList, ManyKeysOnOneLineAreListedAsViewsIntoTheText) {
    // Every value runs to the end of the shared line: copies would cost the square of its length.
    std::wstring text = L"count=99999\r\n";
    constexpr int kKeys = 30000;
    for (int i = 0; i < kKeys; ++i) text += L"site" + std::to_wstring(i) + L"=";
    text += L"r,http://a/bk270.exe\r\nsite0=later,http://b/bk0.exe\r\n";

    const auto mirrors = ListMirrors(text, 99999);
    ASSERT_EQ(mirrors.size(), static_cast<size_t>(kKeys));
    const auto inText = [&](std::wstring_view part) {
        return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
    };
    for (const MirrorLine& mirror : mirrors) {
        ASSERT_TRUE(inText(mirror.referer) && inText(mirror.url) && inText(mirror.name)) << mirror.number;
        ASSERT_EQ(mirror.name, L"bk270.exe") << mirror.number;
    }
    EXPECT_EQ(mirrors[kKeys - 1].referer, L"r");
    // Mirror 0's Referer runs from after "site0=" to the first comma, so it holds the other 29999
    // keys.
    EXPECT_TRUE(mirrors[0].referer.starts_with(L"site1=site2="));
}

TEST(MirrorList, HugeCountAndLargeHostilePageStayFast) {
    std::wstring text = L"count=2147483647\r\n";
    // The numbers are multiples of 7919, up to 19999 × 7919 = 158,372,081, all well under
    // INT32_MAX, so all 20000 are listed. The trailing megabyte of 's' is text with no key in it.
    for (int i = 0; i < 20000; ++i) text += L"site" + std::to_wstring(i * 7919) + L"=r,http://a/bk.exe\r\n";
    text += std::wstring(1 << 20, L's');
    EXPECT_EQ(ListMirrors(text, INT32_MAX).size(), 20000u);
    EXPECT_EQ(Parse(text, UINT32_MAX).Count, INT32_MAX);
}

}  // namespace
}  // namespace kelvane
