/*
 * Works out the ordered routes for one request from the user's Internet settings. Automatic
 * detection is asked first, then the configured script, then the fixed proxy with its bypass list;
 * a later step is reached only when the earlier ones gave no list. AskScript goes through memory_,
 * which decides by MayAsk whether a source is asked and by MsLeft how long it may take, and is
 * told the time spent, each failure and any script that detection finds.
 */
#include "plugin/http/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "common/winhttp_handles.h"
#include "plugin/http/proxy_list.h"
#include "plugin/http/proxy_lookup.h"

namespace kelvane {
namespace {

std::vector<ProxyRoute> RoutesThrough(const std::vector<std::wstring>& proxies, ProxyOrigin origin) {
    std::vector<ProxyRoute> routes;
    // A direct entry gets origin None, so credentials are chosen only for the proxies the script
    // named.
    for (const std::wstring& proxy : proxies) routes.push_back(proxy.empty() ? ProxyRoute{} : ProxyRoute{proxy, origin});
    return routes;
}

}  // namespace

std::vector<ProxyRoute> SystemProxy::RoutesFor(const std::wstring& url, const std::wstring& host, unsigned port, bool secure,
                                               const std::function<bool()>& stopped) {
    // The registry alone: no wait on the network.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    // Settings that cannot be read give one direct route.
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {ProxyRoute{}};
    const UniqueGlobalText scriptText(settings.lpszAutoConfigUrl), proxyText(settings.lpszProxy),
        bypassText(settings.lpszProxyBypass);
    const std::wstring scriptUrl = TextOf(scriptText);

    if (settings.fAutoDetect) {
        // After a first detection, the remembered script is asked directly; with none remembered,
        // the empty scriptUrl makes LookUpProxy detect.
        const auto found = AskScript(DiscoveryMemory::kDetection, memory_.DetectedScript(), url, host, port, stopped);
        if (!found.empty()) return RoutesThrough(found, ProxyOrigin::Detected);
    }
    if (!scriptUrl.empty()) {
        const auto found = AskScript(scriptUrl, scriptUrl, url, host, port, stopped);
        if (!found.empty()) return RoutesThrough(found, ProxyOrigin::SystemScript);
    }
    // Reached only when neither script gave a list.
    if (BypassesFixedProxy(TextOf(bypassText), host, port)) return {ProxyRoute{}};
    // When no entry serves the scheme, ProxyForScheme gives an empty string, which becomes a
    // direct route.
    return RoutesThrough({ProxyForScheme(TextOf(proxyText), secure)}, ProxyOrigin::SystemFixed);
}

std::vector<std::wstring> SystemProxy::AskScript(const std::wstring& source, const std::wstring& scriptUrl,
                                                 const std::wstring& url, const std::wstring& host, unsigned port,
                                                 const std::function<bool()>& stopped) {
    if (!memory_.MayAsk(source)) return {};
    const ULONGLONG started = ::GetTickCount64();
    const ProxyLookup answer = LookUpProxy(url, scriptUrl, memory_.MsLeft(), stopped);
    // Time is counted for failures and time-outs as well, so slow sources use up the shared
    // allowance.
    memory_.Spent(static_cast<int64_t>(::GetTickCount64() - started));
    if (answer.outcome != ProxyLookup::Outcome::Answered) {
        memory_.Failed(source);
        return {};
    }
    if (source == DiscoveryMemory::kDetection && !answer.foundScript.empty()) memory_.Detected(answer.foundScript);
    // A direct answer is one empty entry, not an empty list, so the caller keeps it instead of
    // moving on to the next setting.
    if (answer.proxies.empty() || Bypassed(answer.bypass, host, port)) return {std::wstring()};
    return ProxyCandidates(answer.proxies);
}

}  // namespace kelvane
