/*
 * These tests check that RedirectTarget resolves a Location header against the address that
 * answered. An empty result means there is nowhere to go, either because nothing was given or
 * because the redirect would leave https for http. IsRedirectStatus picks the statuses that are
 * followed.
 */
#include "plugin/http/redirect_target.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// An absolute target is kept as written, including its case. "//host" takes the scheme of the
// answering address. "/path" replaces the path and query. A bare name replaces the last segment,
// and "../" is kept without being collapsed. "?x=2" keeps the path. Blanks and CR around the value
// are trimmed, and a fragment is dropped. An empty value or a lone fragment gives nullopt.
TEST(RedirectTarget, ResolvesEveryFormOfLocationAgainstTheAnsweringAddress) {
    const std::wstring from = L"http://www.example.org/ver/kelvane.html?x=1";
    const struct {
        const wchar_t* location;
        std::optional<std::wstring> target;
    } cases[] = {
        {L"http://dl.example.org/bk270.exe", L"http://dl.example.org/bk270.exe"},
        {L"HTTPS://dl.example.org/bk270.exe", L"HTTPS://dl.example.org/bk270.exe"},
        {L"//dl.example.org/bk270.exe", L"http://dl.example.org/bk270.exe"},
        {L"/files/bk270.exe", L"http://www.example.org/files/bk270.exe"},
        {L"bk270.exe", L"http://www.example.org/ver/bk270.exe"},
        {L"../bk270.exe", L"http://www.example.org/ver/../bk270.exe"},
        {L"?x=2", L"http://www.example.org/ver/kelvane.html?x=2"},
        {L" /moved.html#top\r", L"http://www.example.org/moved.html"},
        {L"", std::nullopt},
        {L"#top", std::nullopt},
    };
    // The location is printed on failure, since every row shares the same answering address.
    for (const auto& c : cases)
        EXPECT_EQ(RedirectTarget(from, c.location), c.target) << testing::PrintToString(std::wstring(c.location));

    // An address with no path resolves a bare name against the root and keeps its port.
    EXPECT_EQ(RedirectTarget(L"http://127.0.0.1:8080", L"page.html"), L"http://127.0.0.1:8080/page.html");
    // An absolute path replaces "/a/b" whole, while the host and port stay.
    EXPECT_EQ(RedirectTarget(L"http://127.0.0.1:8080/a/b", L"/c"), L"http://127.0.0.1:8080/c");
}

TEST(RedirectTarget, NeverStepsDownFromHttpsToHttpHoweverTheSchemesAreWritten) {
    const struct {
        const wchar_t* from;
        const wchar_t* location;
        std::optional<std::wstring> target;
    } cases[] = {
        {L"https://www.example.org/a", L"http://www.example.org/b", std::nullopt},
        // Schemes are case-insensitive: a mirror written "HTTPS://" is as secure as any.
        {L"https://www.example.org/a", L"HTTP://www.example.org/b", std::nullopt},
        {L"HTTPS://www.example.org/a", L"http://www.example.org/b", std::nullopt},
        {L"HttpS://www.example.org/a", L"hTTp://www.example.org/b", std::nullopt},
        {L"https://www.example.org/a", L"//dl.example.org/b", L"https://dl.example.org/b"},
        {L"HTTPS://www.example.org/a", L"//dl.example.org/b", L"https://dl.example.org/b"},
        {L"HTTPS://www.example.org/a", L"HTTPS://dl.example.org/b", L"HTTPS://dl.example.org/b"},
        {L"http://www.example.org/a", L"https://www.example.org/b", L"https://www.example.org/b"},
        {L"HTTP://www.example.org/a", L"https://www.example.org/b", L"https://www.example.org/b"},
        {L"HTTP://www.example.org/a", L"http://www.example.org/b", L"http://www.example.org/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectTarget(c.from, c.location), c.target)
            << testing::PrintToString(std::wstring(c.from)) << " -> " << testing::PrintToString(std::wstring(c.location));
}

// Only 301, 302, 303, 307 and 308 redirect. 300, 304, 305 and 306 do not, even though they are in
// the 3xx range.
TEST(RedirectTarget, TheStatusesThatRedirect) {
    for (const unsigned status : {301u, 302u, 303u, 307u, 308u}) EXPECT_TRUE(IsRedirectStatus(status)) << status;
    for (const unsigned status : {200u, 300u, 304u, 305u, 306u, 407u}) EXPECT_FALSE(IsRedirectStatus(status)) << status;
}

}  // namespace
}  // namespace kelvane
