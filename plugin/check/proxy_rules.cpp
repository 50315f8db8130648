/*
 * Reads proxy and bypass lists in their text form and picks the credentials and authentication
 * schemes a proxy may get. A list is split into entries. ProxyForScheme picks the entry for one
 * scheme, and Bypassed matches a host against wildcard patterns and "<local>". The last two
 * functions map where a proxy came from to whose logon is offered and by which schemes.
 */
#include "plugin/check/proxy_rules.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace kelvane {
namespace {

constexpr std::wstring_view kListSeparators = L"; ,\t\r\n";

// An entry is a run between separators, so repeated or leading separators give no empty entry:
// "a;; b" yields "a" and "b".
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

// Lowercased character by character, so that hosts and patterns compare without regard to case.
std::wstring Lower(std::wstring_view text) {
    std::wstring lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    return lower;
}

std::wstring_view WithoutScheme(std::wstring_view entry) {
    const size_t scheme = entry.find(L"://");
    return scheme == std::wstring_view::npos ? entry : entry.substr(scheme + 3);
}

// "*" stands for any run of characters, the empty one included.
bool Matches(std::wstring_view pattern, std::wstring_view text) {
    // Only "*" is special, and every other character must match itself. A star tries every split
    // of the rest, so "*.example.com" matches "a.example.com" but not "example.com".
    if (pattern.empty()) return text.empty();
    if (pattern.front() == L'*') {
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (Matches(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    return !text.empty() && pattern.front() == text.front() && Matches(pattern.substr(1), text.substr(1));
}

}  // namespace

// An entry labelled with the wanted scheme wins at once. Otherwise the first unlabelled entry
// serves, and the empty string means no proxy. For "http=a:80;b:81" with secure set, the answer is
// "b:81".
std::wstring ProxyForScheme(std::wstring_view proxyList, bool secure) {
    const std::wstring_view wanted = secure ? L"https" : L"http";
    std::wstring_view forAll;
    for (const std::wstring_view entry : Entries(proxyList)) {
        const size_t equals = entry.find(L'=');
        if (equals == std::wstring_view::npos) {
            if (forAll.empty()) forAll = WithoutScheme(entry);
        } else if (Lower(entry.substr(0, equals)) == wanted) {
            return std::wstring(WithoutScheme(entry.substr(equals + 1)));
        }
    }
    return std::wstring(forAll);
}

// The host is matched both alone and with ":port" appended, so "*:8080" bypasses only that port.
// "<local>" takes a host with neither a dot nor a colon.
bool Bypassed(std::wstring_view bypassList, std::wstring_view host, unsigned port) {
    const std::wstring lowerHost = Lower(host);
    const std::wstring hostAndPort = lowerHost + L":" + std::to_wstring(port);
    for (const std::wstring_view entry : Entries(bypassList)) {
        const std::wstring pattern = Lower(WithoutScheme(entry));
        if (pattern == L"<local>") {
            if (lowerHost.find(L'.') == std::wstring::npos && lowerHost.find(L':') == std::wstring::npos) return true;
        } else if (Matches(pattern, lowerHost) || Matches(pattern, hostAndPort)) {
            return true;
        }
    }
    return false;
}

// A user given in the settings is offered for a settings or system proxy, and a settings proxy
// without one gets no credentials. A detected proxy reaches the final return, so it gets the
// logged-on user whatever the settings say.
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

// The arrays are static, so the returned span stays valid after the call. None gets an empty span,
// and no scheme is offered.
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
