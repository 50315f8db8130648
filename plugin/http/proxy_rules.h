// Which proxy a request goes through and which credentials that proxy gets, kept free of Windows
// so that the rules are tested on their own. The system's part is read and asked in
// system_proxy.cpp; the connection (http_client.cpp) applies the answer.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvane {

// Where the proxy of a request comes from: the window's proxy box; the user's Internet settings,
// as their fixed proxy, as the answer of the proxy script whose address they give, or as the answer
// of the script that automatic detection (WPAD) found; or none (a direct connection).
enum class ProxyOrigin { None, Settings, SystemFixed, SystemScript, Detected };

// The proxy of one address: "host:port", empty for a direct connection.
struct ProxyRoute {
    std::wstring proxy;
    ProxyOrigin origin = ProxyOrigin::None;

    bool ThroughProxy() const noexcept { return !proxy.empty(); }
};

// The entry of a proxy list as the Internet settings write it ("host:port", or per scheme
// "http=host:port;https=host:port") that serves the scheme; empty when none does.
std::wstring ProxyForScheme(std::wstring_view proxyList, bool secure);

// Whether the bypass list (entries split by ";", "," or blanks: host patterns with "*" as
// wildcard, an optional scheme and port, and "<local>" for any host name without a dot) sends the
// host (with its port) past the proxy.
// "<-loopback>" names no host here.
bool Bypassed(std::wstring_view bypassList, std::wstring_view host, unsigned port);

// Whether the fixed proxy of the Internet settings is passed by: as Windows does, loopback
// ("localhost", 127.0.0.1, ::1) goes direct unless the list says "<-loopback>", then the list.
// The proxy box and a proxy script are not asked this: the box serves every address, and the
// script sees each host and answers for it itself.
bool BypassesFixedProxy(std::wstring_view bypassList, std::wstring_view host, unsigned port);

// What a proxy that asks for credentials (407) gets.
enum class ProxyCredentials {
    None,          // nothing: the request fails with the proxy's refusal
    SettingsUser,  // the user name and password of the settings
    LoggedOnUser,  // the logged-on user's own, through Negotiate or NTLM only
};

// The settings' user and password go only to a proxy the user or the system's settings name: the
// proxy box, the fixed proxy, or the answer of the script whose address the settings give. A proxy
// that detection found, which anyone on the local network can answer for, gets at most the user's
// logon, as Windows itself would offer; so does a proxy of the system's settings when no user is
// filled in, which a proxy typed in by hand never gets. A server never gets either.
ProxyCredentials ProxyCredentialsFor(ProxyOrigin origin, bool settingsUserGiven) noexcept;

// The proxy's authentication schemes that may carry them, the strongest first.
enum class AuthScheme { Negotiate, Ntlm, Digest, Basic };
std::span<const AuthScheme> SchemesFor(ProxyCredentials credentials) noexcept;

}  // namespace kelvane
