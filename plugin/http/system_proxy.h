// The proxy that the user's Internet settings give an address: a fixed proxy with its bypass
// list, a proxy script's answer, or the script that automatic detection (WPAD) finds. Windows'
// own sessions with the system's proxy do not follow these settings everywhere (Windows 7, Wine),
// so they are read and asked here, address by address.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plugin/http/discovery_memory.h"
#include "plugin/http/proxy_rules.h"

namespace kelvane {

class SystemProxy {
public:
    // Forgets what detection and the scripts gave in the check before: a laptop carried from home
    // to the office finds the office's proxy at its next check.
    void StartCheck() { memory_ = {}; }

    // The ways to the address in the order they are to be tried, each with the origin of its proxy:
    // one, or a script's list of proxies. Detection and the scripts wait handling the thread's
    // messages, together at most DiscoveryMemory::kTimeMs in one check; a script that cannot be
    // fetched or run, or detection that finds none or runs out of time, leaves the next setting in
    // charge (the fixed proxy) for the rest of the check, and without one the connection is direct.
    // Ends with OperationCancelled when stopped() turns true while it waits.
    std::vector<ProxyRoute> RoutesFor(const std::wstring& url, const std::wstring& host, unsigned port, bool secure,
                                      const std::function<bool()>& stopped);

private:
    // The proxies the source (detection, or the script at scriptUrl) names for the address, an
    // empty one for a direct connection; nothing when it fails or has failed in this check.
    std::vector<std::wstring> AskScript(const std::wstring& source, const std::wstring& scriptUrl, const std::wstring& url,
                                        const std::wstring& host, unsigned port, const std::function<bool()>& stopped);

    DiscoveryMemory memory_;
};

}  // namespace kelvane
