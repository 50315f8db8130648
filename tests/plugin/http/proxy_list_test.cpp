/*
 * These tests check that ProxyCandidates turns a proxy script's answer into the ordered list of
 * proxies to try, with an empty string standing for a direct connection. Entries written as PROXY,
 * HTTP, HTTPS or bare are kept. SOCKS entries are dropped. The list ends at the first DIRECT. An
 * answer that leaves nothing usable yields a single direct entry.
 */
#include "plugin/http/proxy_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Candidates = std::vector<std::wstring>;

// Each row traces one answer. "SOCKS s:1080; PROXY p1:8080" keeps only p1:8080, while "SOCKS5
// s:1080" alone falls back to {""}. Nothing after a leading DIRECT is tried, and keywords match in
// any case.
TEST(ProxyList, AScriptsAnswerGivesItsProxiesInOrderAndStopsAtDirect) {
    const struct {
        const wchar_t* answer;
        Candidates candidates;
    } cases[] = {
        {L"PROXY p1:8080; PROXY p2:8080; DIRECT", {L"p1:8080", L"p2:8080", L""}},
        {L"PROXY p1:8080;PROXY p2:8080", {L"p1:8080", L"p2:8080"}},
        // WinHTTP's own form: bare entries, split by ";" or blanks.
        {L"p1:8080;p2:8080", {L"p1:8080", L"p2:8080"}},
        {L"p1:8080 p2:8080", {L"p1:8080", L"p2:8080"}},
        {L"PROXY p1:8080,p2:8080", {L"p1:8080", L"p2:8080"}},
        {L"proxy p1:8080; direct", {L"p1:8080", L""}},
        {L"HTTP p1:80; HTTPS p2:443", {L"p1:80", L"p2:443"}},
        {L"DIRECT; PROXY p1:8080", {L""}},
        {L"PROXY p1:8080; DIRECT; PROXY p2:8080", {L"p1:8080", L""}},
        {L"SOCKS s:1080; PROXY p1:8080", {L"p1:8080"}},
        {L"SOCKS5 s:1080", {L""}},
        {L"  ;; PROXY   p1:8080 ;", {L"p1:8080"}},
        {L"PROXY", {L""}},
        {L"", {L""}},
    };
    // The answer is printed on failure because the rows share one EXPECT line.
    for (const auto& c : cases)
        EXPECT_EQ(ProxyCandidates(c.answer), c.candidates) << ::testing::PrintToString(std::wstring(c.answer));
}

}  // namespace
}  // namespace kelvane
