/*
 * Tests the serial, product and expiry lines a release page may carry. It covers PageClaimLines
 * writing them and ReadPageClaims reading them back, and checks that ParseManifest and PickMirror
 * read a page the same way with or without them. It also tests JudgePageClaims, which weighs the
 * claims against the highest serial already accepted, the expected product and the current time.
 * The UTC text helpers underneath are tested last.
 */
#include "manifest/page_claims.h"

#include <gtest/gtest.h>

#include <string>

#include "manifest/update_manifest.h"

namespace kelvane {
namespace {

// The site0 address contains "serial=9", but the "no serial" case below still reads as no claims.
// A serial therefore counts only on its own line.
const std::wstring kPageBody = L"count=0\r\nsite0=r,http://m/bk270.exe?serial=9\r\nver=2.70:02700000\r\nkelvanever=1012\r\n";
const std::wstring kTail = L"sha256=" + std::wstring(64, L'A') + L"\r\n";
// Seconds from 1970 to midnight UTC on 1 January 2027. The tests build their times from it.
constexpr UtcSeconds k2027Jan1 = 1798761600;

TEST(PageClaims, AreReadFromTheirOwnLinesAndWrittenBackTheSame) {
    // An expiry of k2027Jan1 + 3723 seconds is 1 h 2 min 3 s past midnight, and it is written as
    // "01:02:03".
    const PageClaims claims{.serial = 1797400000, .product = L"b2-release", .expires = k2027Jan1 + 3723};
    const std::wstring lines = PageClaimLines(claims);
    EXPECT_EQ(lines, L"serial=1797400000\r\nproduct=b2-release\r\nexpires=2027-01-01T01:02:03Z\r\n");
    const auto read = ReadPageClaims(kPageBody + lines + kTail);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serial, claims.serial);
    EXPECT_EQ(read->product, claims.product);
    EXPECT_EQ(read->expires, claims.expires);
    // The expiry line may be left out. The claims still read, and expires is then empty.
    EXPECT_FALSE(ReadPageClaims(kPageBody + L"serial=5\r\nproduct=b2-release\r\n" + kTail)->expires);
}

// A claim line appearing twice, a missing serial or product, or any malformed value makes
// ReadPageClaims return nothing at all, not partial claims.
TEST(PageClaims, MissingTwiceOrMalformedReadAsNone) {
    const std::wstring serial = L"serial=5\r\n", product = L"product=b2-release\r\n";
    const struct {
        const char* name;
        std::wstring lines;
    } cases[] = {
        {"no serial (the mirror's query does not count)", product},
        {"no product", serial},
        {"serial twice", serial + serial + product},
        {"product twice", serial + product + product},
        {"expiry twice", serial + product + L"expires=2027-01-01T00:00:00Z\r\nexpires=2027-01-01T00:00:00Z\r\n"},
        {"serial 2^63", L"serial=9223372036854775808\r\n" + product},
        {"serial of a sign", L"serial=+5\r\n" + product},
        {"serial of non-digits", L"serial=5a\r\n" + product},
        {"empty serial", L"serial=\r\n" + product},
        {"product with upper case", serial + L"product=B2-release\r\n"},
        {"product of 41 characters", serial + L"product=" + std::wstring(41, L'a') + L"\r\n"},
        {"expiry without its zone", serial + product + L"expires=2027-01-01T00:00:00\r\n"},
        {"expiry on no real day", serial + product + L"expires=2027-02-29T00:00:00Z\r\n"},
        {"expiry at hour 24", serial + product + L"expires=2027-01-01T24:00:00Z\r\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadPageClaims(kPageBody + c.lines + kTail)) << c.name;
    // These are the upper bounds accepted: 2^63 − 1 for the serial, one below the refused 2^63,
    // and 40 characters for the product, one below the refused 41.
    EXPECT_EQ(ParseSerial(L"9223372036854775807"), 9223372036854775807u);
    EXPECT_TRUE(IsProductName(std::wstring(40, L'a')));
}

TEST(PageClaims, OlderReadersReadTheReleaseAsWithoutThem) {
    const std::wstring withClaims = kPageBody + L"serial=5\r\nproduct=b2-release\r\nexpires=2027-01-01T00:00:00Z\r\n";
    UpdateManifest before, after;
    ChosenMirror mirrorBefore, mirrorAfter;
    ParseManifest(kPageBody, before);
    ParseManifest(withClaims, after);
    PickMirror(kPageBody, before.Count, 0, mirrorBefore);
    PickMirror(withClaims, after.Count, 0, mirrorAfter);
    EXPECT_EQ(after.VerDef, before.VerDef);
    EXPECT_EQ(after.VerDisplay, before.VerDisplay);
    EXPECT_EQ(after.KelvaneVer, before.KelvaneVer);
    EXPECT_EQ(after.Count, before.Count);
    EXPECT_EQ(mirrorAfter.B2EXEURL, mirrorBefore.B2EXEURL);
}

// A page is Current when its serial is at least the highest accepted serial (equal counts) and now
// is no later than its expiry. One second past the expiry gives Expired.
TEST(PageClaims, AreJudgedInTurn) {
    const PageClaims page{.serial = 10, .product = L"b2-release", .expires = k2027Jan1};
    const auto other = [&](auto change) {
        PageClaims changed = page;
        change(changed);
        return changed;
    };
    const struct {
        const char* name;
        std::optional<PageClaims> claims;
        std::optional<uint64_t> highestAccepted;
        UtcSeconds now;
        PageFreshness verdict;
    } cases[] = {
        {"first page", page, std::nullopt, k2027Jan1 - 60, PageFreshness::Current},
        {"the same page again", page, 10, k2027Jan1 - 60, PageFreshness::Current},
        {"a newer page", page, 9, k2027Jan1 - 60, PageFreshness::Current},
        {"at its expiry", page, std::nullopt, k2027Jan1, PageFreshness::Current},
        {"a second past it", page, std::nullopt, k2027Jan1 + 1, PageFreshness::Expired},
        {"no expiry", other([](PageClaims& p) { p.expires.reset(); }), std::nullopt, k2027Jan1 - 60, PageFreshness::Incomplete},
        {"an older page", page, 11, k2027Jan1 - 60, PageFreshness::Older},
        {"another product", other([](PageClaims& p) { p.product = L"b2-beta"; }), 1, k2027Jan1, PageFreshness::OtherProduct},
        {"incomplete", std::nullopt, 1, k2027Jan1, PageFreshness::Incomplete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgePageClaims(c.claims, c.highestAccepted, L"b2-release", c.now), c.verdict) << c.name;
}

// Only the form YYYY-MM-DDThh:mm:ssZ is read, from 1970 through 9999. The same text is written
// back, so each row checks both directions.
TEST(UtcTime, ReadsAndWritesTheOneForm) {
    const struct {
        const wchar_t* text;
        UtcSeconds time;
    } cases[] = {
        {L"1970-01-01T00:00:00Z", 0},
        {L"2000-02-29T23:59:59Z", 951868799},
        {L"2027-01-01T00:00:00Z", k2027Jan1},
        {L"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseUtcTime(c.text), c.time) << c.text;
        EXPECT_EQ(UtcTimeText(c.time), c.text);
    }
    // One second before midnight still belongs to the previous day: k2027Jan1 − 1 gives
    // 2026-12-31.
    EXPECT_EQ(UtcDateText(k2027Jan1 - 1), L"2026-12-31");
    EXPECT_FALSE(ParseUtcTime(L"1969-12-31T23:59:59Z"));
    EXPECT_FALSE(ParseUtcTime(L"2027-01-01 00:00:00Z"));
}

}  // namespace
}  // namespace kelvane
