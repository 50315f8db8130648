/*
 * Finds the proxy for one address from the current user's Internet settings. It tries, in order, a
 * detected script, the configured script, and then the fixed list with its bypass. Scripts run
 * through a WinHTTP session that the object opens at first use and keeps. Detection runs once per
 * process, and every SystemProxy shares its answer.
 */
#include "plugin/check/system_proxy.h"

#include <optional>

#include "plugin/check/proxy_rules.h"

namespace kelvane {
namespace {

// A text that WinHTTP allocated for us.
class GlobalText {
public:
    // Owns the pointer; a null one gives an empty string and nothing to free.
    explicit GlobalText(LPWSTR text) noexcept : text_(text) {}
    ~GlobalText() {
        if (text_) ::GlobalFree(text_);
    }
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;

    std::wstring str() const { return text_ ? std::wstring(text_) : std::wstring(); }

private:
    LPWSTR text_;
};

// Detection asks DHCP and DNS, which on a network without WPAD may take seconds to say so: it is
// asked once per process, and its answer (a script's address, or none) kept.
const std::wstring& DetectedScriptUrl() {
    // A failed detection is kept too, as the empty string, so the wait is paid only once; the
    // language makes the static's initialization run once even across threads.
    static const std::wstring detected = [] {
        LPWSTR found = nullptr;
        if (!::WinHttpDetectAutoProxyConfigUrl(WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &found))
            return std::wstring();
        return GlobalText(found).str();
    }();
    return detected;
}

}  // namespace

ProxyRoute SystemProxy::RouteFor(const std::wstring& url, const std::wstring& host, unsigned port, bool secure) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {};
    const GlobalText scriptUrl(settings.lpszAutoConfigUrl), proxyList(settings.lpszProxy), bypass(settings.lpszProxyBypass);

    const auto route = [](std::wstring proxy, ProxyOrigin origin) {
        // An empty proxy, such as a script's direct answer, becomes the empty route with no
        // origin.
        return proxy.empty() ? ProxyRoute{} : ProxyRoute{std::move(proxy), origin};
    };
    // A script that answers ends the search, even when its answer is direct; only a failing script
    // falls through to the next setting.
    if (settings.fAutoDetect && !DetectedScriptUrl().empty()) {
        if (auto fromScript = AskScript(DetectedScriptUrl(), url, host, port, secure))
            return route(std::move(*fromScript), ProxyOrigin::Detected);
    }
    if (!scriptUrl.str().empty()) {
        if (auto fromScript = AskScript(scriptUrl.str(), url, host, port, secure))
            return route(std::move(*fromScript), ProxyOrigin::SystemScript);
    }
    if (BypassesFixedProxy(bypass.str(), host, port)) return {};
    return route(ProxyForScheme(proxyList.str(), secure), ProxyOrigin::SystemFixed);
}

std::optional<std::wstring> SystemProxy::AskScript(const std::wstring& scriptUrl, const std::wstring& url,
                                                   const std::wstring& host, unsigned port, bool secure) {
    // The session has no proxy of its own. If opening it fails, the next call tries again, because
    // the handle stays null.
    if (!scriptSession_) {
        scriptSession_.reset(
            ::WinHttpOpen(L"Kelvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!scriptSession_) return std::nullopt;
        // The script's server gets the same bound for each step of its fetch.
        ::WinHttpSetTimeouts(scriptSession_.get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
    WINHTTP_PROXY_INFO answer{};
    if (!::WinHttpGetProxyForUrl(scriptSession_.get(), url.c_str(), &options, &answer)) return std::nullopt;
    const GlobalText proxyList(answer.lpszProxy), bypass(answer.lpszProxyBypass);
    // An answer other than a named proxy, or a host its bypass covers, means direct: the empty
    // string rather than a failure.
    if (answer.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || Bypassed(bypass.str(), host, port)) return std::wstring();
    return ProxyForScheme(proxyList.str(), secure);
}

}  // namespace kelvane
