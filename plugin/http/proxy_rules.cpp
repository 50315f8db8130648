#include "plugin/http/proxy_rules.h"

#include <algorithm>
#include <vector>

#include "common/address_scheme.h"
#include "common/ascii_text.h"

namespace kelvane {
namespace {

constexpr std::wstring_view kListSeparators = L"; ,\t\r\n";

std::vector<std::wstring_view> Entries(std::wstring_view list) {
    std::vector<std::wstring_view> entries;
    size_t start = 0;
    while ((start = list.find_first_not_of(kListSeparators, start)) != std::wstring_view::npos) {
        const size_t end = std::min(list.find_first_of(kListSeparators, start), list.size());
        entries.push_back(list.substr(start, end - start));
        start = end;
    }
    return entries;
}

std::wstring_view WithoutScheme(std::wstring_view entry) {
    const std::wstring_view scheme = SchemeBeforeSlashes(entry);
    return scheme.empty() ? entry : entry.substr(scheme.size() + 3);
}

// "*" stands for any run of characters, the empty one included. Greedy with one step back: after
// a mismatch only the latest "*" takes one more character, since what an earlier one took is
// covered by the later one's run. Each character of the text is compared at most pattern-length
// times, so a list entry crafted with many "*" cannot hold the window.
bool Matches(std::wstring_view pattern, std::wstring_view text) {
    size_t p = 0, t = 0;
    size_t star = std::wstring_view::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The names Windows sends past a fixed proxy without being told to. Only 127.0.0.1 of the 127/8
// range: Windows leaves the rest of it to the list, and so do we.
bool IsLoopback(std::wstring_view lowerHost) {
    return lowerHost == L"localhost" || lowerHost == L"127.0.0.1" || lowerHost == L"::1" || lowerHost == L"[::1]";
}

constexpr std::wstring_view kLocalEntry = L"<local>";
constexpr std::wstring_view kThroughProxyForLoopback = L"<-loopback>";

}  // namespace

std::wstring ProxyForScheme(std::wstring_view proxyList, bool secure) {
    const std::wstring_view wanted = secure ? L"https" : L"http";
    std::wstring_view forAll;
    for (const std::wstring_view entry : Entries(proxyList)) {
        const size_t equals = entry.find(L'=');
        if (equals == std::wstring_view::npos) {
            if (forAll.empty()) forAll = WithoutScheme(entry);
        } else if (AsciiLowered(entry.substr(0, equals)) == wanted) {
            return std::wstring(WithoutScheme(entry.substr(equals + 1)));
        }
    }
    return std::wstring(forAll);
}

bool Bypassed(std::wstring_view bypassList, std::wstring_view host, unsigned port) {
    const std::wstring lowerHost = AsciiLowered(host);
    const std::wstring hostAndPort = lowerHost + L":" + std::to_wstring(port);
    for (const std::wstring_view entry : Entries(bypassList)) {
        const std::wstring pattern = AsciiLowered(WithoutScheme(entry));
        if (pattern == kLocalEntry) {
            // A name without a dot; an IPv6 literal has none either, but is no name.
            if (lowerHost.find(L'.') == std::wstring::npos && lowerHost.find(L':') == std::wstring::npos) return true;
        } else if (pattern == kThroughProxyForLoopback) {
            continue;
        } else if (Matches(pattern, lowerHost) || Matches(pattern, hostAndPort)) {
            return true;
        }
    }
    return false;
}

bool BypassesFixedProxy(std::wstring_view bypassList, std::wstring_view host, unsigned port) {
    const bool loopbackThroughProxy = std::ranges::any_of(
        Entries(bypassList), [](std::wstring_view entry) { return AsciiLowered(entry) == kThroughProxyForLoopback; });
    if (!loopbackThroughProxy && IsLoopback(AsciiLowered(host))) return true;
    return Bypassed(bypassList, host, port);
}

ProxyCredentials ProxyCredentialsFor(ProxyOrigin origin, bool settingsUserGiven) noexcept {
    switch (origin) {
    case ProxyOrigin::None: return ProxyCredentials::None;
    case ProxyOrigin::Settings: return settingsUserGiven ? ProxyCredentials::SettingsUser : ProxyCredentials::None;
    case ProxyOrigin::SystemFixed:
    case ProxyOrigin::SystemScript: return settingsUserGiven ? ProxyCredentials::SettingsUser : ProxyCredentials::LoggedOnUser;
    case ProxyOrigin::Detected: break;
    }
    return ProxyCredentials::LoggedOnUser;
}

std::span<const AuthScheme> SchemesFor(ProxyCredentials credentials) noexcept {
    static constexpr AuthScheme kAny[] = {AuthScheme::Negotiate, AuthScheme::Ntlm, AuthScheme::Digest, AuthScheme::Basic};
    // The logon never travels in a form a proxy could read or replay.
    static constexpr AuthScheme kLogon[] = {AuthScheme::Negotiate, AuthScheme::Ntlm};
    switch (credentials) {
    case ProxyCredentials::SettingsUser: return kAny;
    case ProxyCredentials::LoggedOnUser: return kLogon;
    case ProxyCredentials::None: break;
    }
    return {};
}

}  // namespace kelvane
