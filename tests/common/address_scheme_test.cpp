/*
 * Runs SchemeOf, SchemeBeforeSlashes and IsWebScheme over a table of addresses. Each row gives the
 * scheme as written (its case kept), the scheme expected only when "//" follows it, and whether it
 * counts as web.
 */
#include "common/address_scheme.h"

#include <gtest/gtest.h>

#include "common/utf8_text.h"

namespace kelvane {
namespace {

TEST(AddressScheme, ReadsTheSchemeAsWrittenAndTellsWhetherSlashesFollow) {
    const struct {
        std::wstring_view address;
        std::wstring_view scheme, beforeSlashes;
        bool web;
    } cases[] = {
        {L"http://a/b", L"http", L"http", true},
        {L"HTTPS://a/b", L"HTTPS", L"HTTPS", true},
        {L"hTtP:a", L"hTtP", L"", true},  // no slashes: a scheme all the same
        {L"svn+ssh://a", L"svn+ssh", L"svn+ssh", false},
        {L"javascript:alert(1)", L"javascript", L"", false},
        {L"httpx://a", L"httpx", L"httpx", false},
        {L"://a", L"", L"", false},
        {L"a b://c", L"", L"", false},
        {L"h\u00e9://a", L"", L"", false},  // only ASCII names a scheme
        {L"www.example.org/a:b", L"", L"", false},
        {L"/files/a://b", L"", L"", false},
        {L"a:b://c", L"a", L"", false},  // the first colon ends the scheme
        {L"example.org", L"", L"", false},
        {L"", L"", L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SchemeOf(c.address), c.scheme) << ToUtf8(c.address);
        EXPECT_EQ(SchemeBeforeSlashes(c.address), c.beforeSlashes) << ToUtf8(c.address);
        // IsWebScheme gets SchemeOf's result, so "hTtP:a" counts as web without slashes, while
        // "httpx" does not.
        EXPECT_EQ(IsWebScheme(SchemeOf(c.address)), c.web) << ToUtf8(c.address);
    }
}

}  // namespace
}  // namespace kelvane
