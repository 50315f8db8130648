// What the proxies of one check have shown of themselves, for the proxy's request for credentials
// (407): kept free of Windows so that the rule is tested on its own; http_client.cpp reports and
// asks.
#pragma once

#include <set>
#include <string>

namespace kelvane {

class ProxyAnswers {
public:
    // A proxy that asked for credentials and got them.
    void Asked(const std::wstring& proxy);
    // A proxy that passed an answer on other than 407.
    void Answered(const std::wstring& proxy);

    // Whether a 407 that comes through the proxy may be answered with credentials. Not when the
    // proxy has, in this check, answered once without asking: it lets requests through, so a later
    // 407 came from behind it (a server, or a redirect planted on the way), which gets no password.
    bool MayAnswerRequestFor(const std::wstring& proxy) const;

private:
    std::set<std::wstring> asked_, answeredWithoutAsking_;
};

}  // namespace kelvane
