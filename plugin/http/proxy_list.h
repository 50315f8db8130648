// The proxies a proxy script names for one address, in the order they are to be tried. Kept free
// of Windows so that the reading of an answer is tested on its own; system_proxy.cpp asks the
// script and http_client.cpp tries the proxies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The entries of a script's answer as WinHTTP hands it over, in order: "host:port" for a proxy,
// empty for a direct connection. Entries are split by ";" (and, in WinHTTP's own form, by blanks
// or commas) and may carry the script's keyword ("PROXY p1:8080; PROXY p2:8080; DIRECT"; "HTTP" and "HTTPS"
// too). Nothing after the first "DIRECT" is ever tried, so nothing after it is kept; SOCKS entries,
// which WinHTTP cannot use, and words it does not know are left out. An empty answer is direct.
std::vector<std::wstring> ProxyCandidates(std::wstring_view answer);

}  // namespace kelvane
