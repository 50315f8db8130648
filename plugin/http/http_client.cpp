// The connection's operations: the session, the request's settings, its sending and the reads
// of its body. The request itself and its waits: winhttp_request.cpp.
#include "plugin/http/http_client.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "common/cancellation.h"
#include "common/integer_text.h"
#include "common/latin1.h"
#include "plugin/http/http_texts.h"
#include "plugin/http/proxy_answers.h"
#include "plugin/http/proxy_rules.h"
#include "plugin/http/read_size.h"
#include "plugin/http/redirect_target.h"
#include "plugin/http/system_proxy.h"
#include "plugin/http/winhttp_request.h"

namespace kelvane {
namespace detail {

struct HttpConnectionState {
    // The proxy is a setting of the session (some WinHTTPs, Wine's, honour no other), so each
    // proxy, and the direct way (""), has a session of its own.
    std::map<std::wstring, UniqueInternet> sessions;
    std::wstring settingsProxy;  // "host:port" of the proxy box, empty for the system's choice
    std::wstring proxyUser;      // for the settings' proxy, or the system's
    std::wstring proxyPassword;
    SystemProxy systemProxy;
    ProxyAnswers proxyAnswers;  // of the check
    std::wstring referer;
    int readTimeoutMs = HttpConnection::kCheckReadTimeoutMs;
    HttpWorkEvents events;
    bool busy = false;
    bool cancelled = false;  // for good: no request of this object runs again
    bool abandoned = false;  // the connection object is gone

    // Whether a transfer is to end now, touching nothing of its caller's again.
    bool Stopped() const noexcept { return cancelled || abandoned; }
};

}  // namespace detail

namespace {

using State = detail::HttpConnectionState;

constexpr int kConnectTimeoutMs = 60000;
// WinHTTP's own limit on silence, a little behind ours. It ends only what ours has already ended:
// Wine's WinHTTP cancels nothing when a request is closed, so without it a system thread would
// wait on a silent server for as long as that server likes.
constexpr int kBackstopMarginMs = 1000;

struct CrackedUrl {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring pathAndQuery;
    bool secure = false;
};

CrackedUrl CrackUrl(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        throw HttpError(http_text::AddressInvalid(url));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        throw HttpError(http_text::AddressNotHttp(url));
    CrackedUrl cracked;
    cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    cracked.port = parts.nPort;
    cracked.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) cracked.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (cracked.pathAndQuery.empty()) cracked.pathAndQuery = L"/";
    cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return cracked;
}

DWORD WinHttpScheme(AuthScheme scheme) noexcept {
    switch (scheme) {
    case AuthScheme::Negotiate: return WINHTTP_AUTH_SCHEME_NEGOTIATE;
    case AuthScheme::Ntlm: return WINHTTP_AUTH_SCHEME_NTLM;
    case AuthScheme::Digest: return WINHTTP_AUTH_SCHEME_DIGEST;
    case AuthScheme::Basic: break;
    }
    return WINHTTP_AUTH_SCHEME_BASIC;
}

// Picks the strongest scheme the proxy offers that may carry the credentials and hands them over:
// the settings' user, or (no name, no password) the logged-on user's own.
bool SetProxyCredentials(HINTERNET request, ProxyCredentials credentials, const std::wstring& user,
                         const std::wstring& password) {
    DWORD supported = 0, first = 0, target = 0;
    if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) return false;
    const bool logon = credentials == ProxyCredentials::LoggedOnUser;
    for (const AuthScheme scheme : SchemesFor(credentials)) {
        if (supported & WinHttpScheme(scheme))
            return ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WinHttpScheme(scheme),
                                           logon ? nullptr : user.c_str(), logon ? nullptr : password.c_str(), nullptr) != FALSE;
    }
    return false;
}

std::wstring WithoutLineBreaks(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return text;
}

// TLS 1.2 and 1.3: without being asked, Windows 7's and 8.0's WinHTTP speak TLS 1.0 at most,
// which servers refuse today; asked, Windows 7 SP1 speaks TLS 1.2 with or without the update that
// changes that default. A system that does not know TLS 1.3 refuses the whole set; one whose
// WinHTTP knows no TLS 1.2 either keeps its own default.
void RequireModernTls(HINTERNET session) {
    for (DWORD protocols : {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3},
                            DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}}) {
        if (::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) return;
    }
}

// The proxy box first; when it is empty, what the user's Internet settings give this address.
std::vector<ProxyRoute> RoutesFor(State& state, const std::wstring& url, const CrackedUrl& target) {
    if (!state.settingsProxy.empty()) return {{state.settingsProxy, ProxyOrigin::Settings}};
    return state.systemProxy.RoutesFor(url, target.host, target.port, target.secure, [&state] { return state.Stopped(); });
}

HINTERNET SessionFor(State& state, const ProxyRoute& route, const std::wstring& url) {
    UniqueInternet& session = state.sessions[route.proxy];
    if (session) return session.get();
    session.reset(::WinHttpOpen(kUserAgent, route.ThroughProxy() ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                route.ThroughProxy() ? route.proxy.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                WINHTTP_FLAG_ASYNC));
    if (!session) {
        state.sessions.erase(route.proxy);
        ThrowRequestLastError(url, L"WinHttpOpen");
    }
    RequireModernTls(session.get());
    return session.get();
}

void PrepareRequest(WinHttpRequest& request, const State& state, const ProxyRoute& route, const std::wstring& url) {
    // Redirects are followed by Transfer, so that each address gets its own proxy. No cookies:
    // the check needs none, and a session's store would hand one host's to another.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    request.SetOption(WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features, L"WINHTTP_OPTION_DISABLE_FEATURE");
    // No credentials of the user's logon go to the servers.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    request.SetOption(WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon, L"WINHTTP_OPTION_AUTOLOGON_POLICY");
    // The read time-out is ours (Await). WinHTTP's own defaults would cut a download that may wait
    // longer; its limit trails ours instead, and without ours there is none.
    const int receiveMs = state.readTimeoutMs > 0 ? state.readTimeoutMs + kBackstopMarginMs : -1;
    if (!::WinHttpSetTimeouts(request.get(), 0, kConnectTimeoutMs, -1, receiveMs))
        ThrowRequestLastError(url, L"WinHttpSetTimeouts");
    DWORD responseMs = static_cast<DWORD>(receiveMs);
    request.SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs,
                      L"WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT");

    std::wstring headers;
    if (!state.referer.empty()) headers += L"Referer: " + state.referer + L"\r\n";
    // So that no cache on the way hands out an old page.
    if (route.ThroughProxy()) headers += L"Pragma: no-cache\r\n";
    if (!headers.empty() && !::WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        ThrowRequestLastError(url, L"WinHttpAddRequestHeaders");
}

// Sends the request and waits for the response's headers, answering the proxy's request for
// credentials once; returns a success or redirect status, fails on any other.
DWORD SendRequest(WinHttpRequest& request, State& state, const ProxyRoute& route, const std::wstring& url) {
    const ProxyCredentials credentials = ProxyCredentialsFor(route.origin, !state.proxyUser.empty());
    DWORD status = 0;
    for (bool credentialsGiven = false;;) {
        if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            ThrowRequestLastError(url, L"WinHttpSendRequest");
        // Some WinHTTPs (Wine's) complete the send only once the response arrives.
        request.Await(L"WinHttpSendRequest", state.readTimeoutMs);
        if (!::WinHttpReceiveResponse(request.get(), nullptr)) ThrowRequestLastError(url, L"WinHttpReceiveResponse");
        request.Await(L"WinHttpReceiveResponse", state.readTimeoutMs);

        DWORD size = sizeof status;
        if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            ThrowRequestLastError(url, L"WinHttpQueryHeaders");
        // Proxy credentials go only in answer to the proxy's request for them.
        if (status != HTTP_STATUS_PROXY_AUTH_REQ || credentialsGiven) break;
        if (!state.proxyAnswers.MayAnswerRequestFor(route.proxy) ||
            !SetProxyCredentials(request.get(), credentials, state.proxyUser, state.proxyPassword))
            break;
        state.proxyAnswers.Asked(route.proxy);
        credentialsGiven = true;
    }
    if (route.ThroughProxy() && status != HTTP_STATUS_PROXY_AUTH_REQ) state.proxyAnswers.Answered(route.proxy);
    if (IsRedirectStatus(status)) return status;
    if (status >= 300 || status < 200) {
        const bool proxyAsks = status == HTTP_STATUS_PROXY_AUTH_REQ && route.ThroughProxy();
        throw HttpError(http_text::StatusRefused(status, status >= 300 && status < 400, url),
                        {proxyAsks ? FailureCause::ProxyWantsCredentials : FailureCause::ErrorStatus, route.origin, status});
    }
    return status;
}

// The body's reads. Under Wine, WinHttpReadData runs in the calling thread whenever WinHTTP
// holds part of the body already, and then blocks there until its buffer is full, deaf to
// messages, time-out and cancellation. So each round first takes exactly what WinHTTP holds,
// which never blocks, and only then asks for more, which WinHTTP reads on its own threads.
class BodyReader {
public:
    BodyReader(WinHttpRequest& request, const State& state, const std::wstring& url)
        : request_(request), state_(state), url_(url) {}

    // The bytes WinHTTP holds, waiting for some when it holds none; 0 at the end of the body.
    DWORD Held() {
        if (!::WinHttpQueryDataAvailable(request_.get(), nullptr)) ThrowRequestLastError(url_, L"WinHttpQueryDataAvailable");
        return request_.Await(L"WinHttpQueryDataAvailable", state_.readTimeoutMs);
    }

    struct Chunk {
        const char* bytes;
        DWORD count;  // 0 at the end of the body
    };

    // Up to size bytes, valid until the next read.
    Chunk Read(DWORD size) {
        char* const buffer = request_.Buffer(size);
        if (!::WinHttpReadData(request_.get(), buffer, size, nullptr)) ThrowRequestLastError(url_, L"WinHttpReadData");
        return {buffer, request_.Await(L"WinHttpReadData", state_.readTimeoutMs)};
    }

private:
    WinHttpRequest& request_;
    const State& state_;
    const std::wstring& url_;
};

// Reads the body into the sink as it arrives, reporting the count so far; returns the count.
int64_t ReceiveBody(WinHttpRequest& request, const State& state, const std::wstring& url, int64_t byteLimit,
                    const HttpConnection::BodySink& sink) {
    BodyReader reader(request, state, url);
    ReadSize readSize;
    int64_t received = 0;
    const auto hand = [&](const BodyReader::Chunk& chunk) {
        if (chunk.count > byteLimit - received) throw HttpBodyTooLarge(http_text::ReceivedTooLarge(byteLimit, url));
        sink(chunk.bytes, chunk.count);
        received += chunk.count;
        if (state.Stopped()) throw OperationCancelled();
        if (state.events.work) state.events.work(received);
    };
    for (;;) {
        const DWORD held = reader.Held();
        if (held == 0) return received;
        const auto taken = reader.Read(std::min<DWORD>(held, ReadSize::kLargest));
        if (taken.count == 0) return received;
        hand(taken);

        const ULONGLONG started = ::GetTickCount64();
        const auto more = reader.Read(readSize.Next());
        if (more.count == 0) return received;
        readSize.Completed(::GetTickCount64() - started);
        hand(more);
    }
}

// The end event of a transfer that failed after its begin event; a cancelled one calls none.
void EndAfterFailure(const State& state) noexcept {
    if (state.Stopped() || !state.events.end) return;
    try {
        state.events.end();
    } catch (...) {
        // The transfer's own failure is already on its way out.
    }
}

struct Exchange {  // a request with the connection it goes over
    UniqueInternet connect;
    std::optional<WinHttpRequest> request;  // closed before its connection
    ProxyOrigin way = ProxyOrigin::None;    // how the latest address went, for a failure to name
};

// Sends the request for one address the first way that reaches it; returns the answer's status.
DWORD SendToAddress(State& state, const std::wstring& address, Exchange& exchange) {
    const CrackedUrl target = CrackUrl(address);
    const std::vector<ProxyRoute> routes = RoutesFor(state, address, target);
    for (size_t i = 0;; ++i) {
        exchange.way = routes[i].origin;
        exchange.request.reset();
        exchange.connect.reset(::WinHttpConnect(SessionFor(state, routes[i], address), target.host.c_str(), target.port, 0));
        if (!exchange.connect) ThrowRequestLastError(address, L"WinHttpConnect");
        exchange.request.emplace(exchange.connect.get(), address, target.pathAndQuery, target.secure,
                                 [&state] { return state.Stopped(); });
        PrepareRequest(*exchange.request, state, routes[i], address);
        try {
            return SendRequest(*exchange.request, state, routes[i], address);
        } catch (const HttpError& error) {
            const bool unreachable = error.failure().cause == FailureCause::CannotConnect;
            if (!unreachable || !routes[i].ThroughProxy() || i + 1 == routes.size()) throw;
        }
    }
}

// One GET over the exchange; the shared state keeps what it uses alive even when the connection
// object goes.
void TransferOver(Exchange& answered, const std::shared_ptr<State> self, const std::wstring& url, int64_t byteLimit,
                  const HttpConnection::BodySink& sink) {
    State& state = *self;
    if (state.Stopped()) throw OperationCancelled();
    // Messages handled while a transfer waits may ask for another one on this object.
    if (state.busy) throw HttpError(http_text::Busy(url));
    state.busy = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{state.busy};

    std::wstring address = url;
    for (int redirects = 0;; ++redirects) {
        const DWORD status = SendToAddress(state, address, answered);
        if (!IsRedirectStatus(status)) break;
        const auto next = RedirectTarget(address, answered.request->Header(WINHTTP_QUERY_LOCATION));
        if (!next || redirects == HttpConnection::kMaxRedirects) throw HttpError(http_text::StatusRefused(status, true, url));
        address = *next;
    }
    WinHttpRequest& request = *answered.request;

    const int64_t length = request.AnnouncedLength();
    if (length > byteLimit) throw HttpBodyTooLarge(http_text::AnnouncedTooLarge(length, byteLimit, url));
    if (state.events.begin) state.events.begin(std::max<int64_t>(length, 0));
    try {
        const int64_t received = ReceiveBody(request, state, url, byteLimit, sink);
        if (length >= 0 && received < length) throw HttpError(http_text::CutShort(received, length, url));
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        EndAfterFailure(state);
        throw;
    }
    if (state.events.end) state.events.end();
}

void Transfer(const std::shared_ptr<State> self, const std::wstring& url, int64_t byteLimit,
              const HttpConnection::BodySink& sink) {
    Exchange answered;
    try {
        TransferOver(answered, self, url, byteLimit, sink);
    } catch (HttpError& error) {
        error.WentThrough(answered.way);
        throw;
    }
}

}  // namespace

HttpConnection::HttpConnection() : state_(std::make_shared<detail::HttpConnectionState>()) {}

HttpConnection::~HttpConnection() { state_->abandoned = true; }

void HttpConnection::ApplyCheckSettings(std::wstring_view proxyHost, std::wstring_view proxyPortText, std::wstring_view user,
                                        std::wstring_view password) {
    State& state = *state_;
    state.readTimeoutMs = kCheckReadTimeoutMs;
    state.systemProxy.StartCheck();
    state.proxyAnswers = {};
    if (proxyHost.empty()) {
        state.settingsProxy.clear();
        state.proxyUser = user;
        state.proxyPassword = password;
        return;
    }
    const std::wstring wrongPort = http_text::kProxyPortInvalid;
    const std::optional<int32_t> port = ParseInt32(proxyPortText);
    if (!port) throw ConversionError(wrongPort + InvalidIntegerMessage(proxyPortText));
    if (*port < 1 || *port > 65535) throw ConversionError(wrongPort + std::wstring(proxyPortText));
    state.settingsProxy = std::wstring(proxyHost) + L":" + std::to_wstring(*port);
    state.proxyUser = user;
    state.proxyPassword = password;
}

void HttpConnection::SetReadTimeout(int milliseconds) { state_->readTimeoutMs = std::max(milliseconds, 0); }

void HttpConnection::SetReferer(std::wstring referer) { state_->referer = WithoutLineBreaks(std::move(referer)); }

void HttpConnection::SetWorkEvents(HttpWorkEvents events) { state_->events = std::move(events); }

void HttpConnection::Cancel() noexcept { state_->cancelled = true; }

std::wstring HttpConnection::GetText(const std::wstring& url) {
    std::string body;
    Transfer(state_, url, kPageByteLimit, [&body](const char* bytes, size_t count) { body.append(bytes, count); });
    return WidenLatin1(body);
}

void HttpConnection::GetToSink(const std::wstring& url, int64_t byteLimit, const BodySink& sink) {
    Transfer(state_, url, byteLimit, sink);
}

}  // namespace kelvane
