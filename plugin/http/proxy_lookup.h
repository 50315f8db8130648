// Asking a proxy script, or automatic detection (WPAD), for the proxy of one address without
// blocking the calling window thread. Both fetch over the network, and detection may wait seconds
// on DHCP and DNS: WinHTTP's asynchronous resolver does the work where the system has one, else a
// worker of the system's thread pool; either way the caller waits handling its messages, as the
// transfers do, and gives up at its own time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvane {

struct ProxyLookup {
    enum class Outcome { Answered, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    std::wstring foundScript;  // the script that detection found, when the system says which
    std::wstring proxies;      // the script's proxies as WinHTTP lists them; empty for a direct connection
    std::wstring bypass;       // the bypass list that came with them
};

// Asks the script at scriptUrl, or detection and the script it finds when scriptUrl is empty, for
// the proxy of target. Waits at most timeoutMs, handling the thread's messages; a lookup still
// running then is left to finish on its own, in memory of its own. Ends with OperationCancelled
// when stopped() turns true or a WM_QUIT arrives, which stays posted.
ProxyLookup LookUpProxy(const std::wstring& target, const std::wstring& scriptUrl, int64_t timeoutMs,
                        const std::function<bool()>& stopped);

}  // namespace kelvane
