// The proxy that the user's Internet settings give an address: a fixed proxy with its bypass
// list, a proxy script's answer, or the script that automatic detection (WPAD) finds. Windows'
// own sessions with the system's proxy do not follow these settings everywhere (Windows 7, Wine),
// so they are read and asked here, address by address.
#pragma once

#include <optional>
#include <string>

#include "plugin/check/proxy_rules.h"
#include "plugin/check/winhttp_request.h"

namespace kelvane {

class SystemProxy {
public:
    // How long a proxy script may take to arrive: it is fetched while the window waits.
    static constexpr int kScriptTimeoutMs = 5000;

    // The proxy for the address and where it came from; no proxy for a direct connection. A
    // script that cannot be fetched or run, or detection that finds none, leaves the next setting
    // in charge (the fixed proxy), and without one the connection is direct.
    ProxyRoute RouteFor(const std::wstring& url, const std::wstring& host, unsigned port, bool secure);

private:
    // Empty for "DIRECT"; nothing when the script fails.
    std::optional<std::wstring> AskScript(const std::wstring& scriptUrl, const std::wstring& url, const std::wstring& host,
                                          unsigned port, bool secure);

    UniqueInternet scriptSession_;  // synchronous, opened at the first script
};

}  // namespace kelvane
