#include "plugin/check/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "common/b2info.h"
#include "common/cancellation.h"
#include "common/integer_text.h"
#include "common/latin1.h"
#include "common/message_pump.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
constexpr wchar_t kAccept[] = L"text/html, */*";
constexpr int kConnectTimeoutMs = 60000;
// WinHTTP's own limit on silence, a little behind ours. It ends only what ours has already ended:
// Wine's WinHTTP cancels nothing when a request is closed, so without it a system thread would
// wait on a silent server for as long as that server likes.
constexpr int kBackstopMarginMs = 1000;
// A read that completes at once never waits, so messages are also handled at this pace.
constexpr ULONGLONG kMessageIntervalMs = 50;

using UniqueInternet = UniqueHandle<NullHandleTraits<HINTERNET, &::WinHttpCloseHandle>>;

[[noreturn]] void ThrowRequestError(const std::wstring& url, const wchar_t* operation, DWORD code) {
    std::wstring text;
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT: text = L"応答がありません (タイムアウト)"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: text = L"接続できません"; break;
    case ERROR_WINHTTP_REDIRECT_FAILED: text = L"転送が多すぎます"; break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: text = L"安全な接続を確立できません (サーバーの証明書が信頼できません)"; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: text = L"安全な接続を確立できません"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: text = L"接続が切れました"; break;
    case ERROR_WINHTTP_OPERATION_CANCELLED: text = L"中止されました"; break;
    default: text = L"通信に失敗しました"; break;
    }
    throw HttpError(text + L" (" + operation + L", エラー " + std::to_wstring(code) + L"): " + url);
}

[[noreturn]] void ThrowLastError(const std::wstring& url, const wchar_t* operation) {
    ThrowRequestError(url, operation, ::GetLastError());
}

[[noreturn]] void ThrowTooLarge(const std::wstring& url, const std::wstring& detail) {
    throw HttpBodyTooLarge(L"応答が大きすぎます (" + detail + L"): " + url);
}

}  // namespace

namespace detail {

struct HttpConnectionState {
    UniqueInternet session;
    std::wstring sessionProxy;  // what the session was opened with
    std::wstring proxyServer;   // "host:port", empty for none
    std::wstring proxyUser;
    std::wstring proxyPassword;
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

// What one request shares with WinHTTP's callback, which runs on system threads. Two owners:
// the request in progress and the handle's closing notification; the last one frees it, so no
// callback ever reaches freed memory, however late it comes.
class RequestState {
public:
    RequestState() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        if (!event_) ThrowRequestError(L"", L"CreateEvent", ::GetLastError());
    }

    HANDLE event() const noexcept { return event_.get(); }

    // The buffer for the next read, at least this large. WinHTTP may still write into it after
    // the request is closed, so it lives as long as this state; it grows only between reads.
    char* Buffer(DWORD size) {
        if (buffer_.size() < size) buffer_.resize(size);
        return buffer_.data();
    }

    void AddOwner() noexcept { ::InterlockedIncrement(&owners_); }
    void Release() noexcept {
        if (::InterlockedDecrement(&owners_) == 0) delete this;
    }

    struct Completion {
        bool done = false;
        DWORD error = 0;
        DWORD bytes = 0;
    };

    // Takes the completion of the operation in progress, if it has come.
    Completion Take() noexcept {
        Lock lock(*this);
        Completion result = completion_;
        completion_ = {};
        return result;
    }

    // Counts the news that is no completion (a redirect followed, say).
    unsigned Activity() noexcept {
        Lock lock(*this);
        return activity_;
    }

    static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) noexcept {
        auto* state = reinterpret_cast<RequestState*>(context);
        if (!state) return;
        if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
            state->Release();
            return;
        }
        Lock lock(*state);
        state->Record(status, info, infoLength);
        ::SetEvent(state->event_.get());
    }

private:
    ~RequestState() = default;

    struct Lock {
        explicit Lock(RequestState& s) : lock(&s.lock_) { ::AcquireSRWLockExclusive(lock); }
        ~Lock() { ::ReleaseSRWLockExclusive(lock); }
        SRWLOCK* lock;
    };

    void Record(DWORD status, LPVOID info, DWORD infoLength) noexcept {
        switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: completion_ = {true, 0, 0}; break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: completion_ = {true, 0, *static_cast<DWORD*>(info)}; break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: completion_ = {true, 0, infoLength}; break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
            const DWORD error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            completion_ = {true, error ? error : ERROR_WINHTTP_INTERNAL_ERROR, 0};
            break;
        }
        default: ++activity_; break;
        }
    }

    UniqueHandleObject event_;
    std::vector<char> buffer_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    LONG owners_ = 1;
    Completion completion_;
    unsigned activity_ = 0;
};

// One request handle with its callback state.
class Request {
public:
    Request(HINTERNET connect, const std::wstring& url, const std::wstring& path, bool secure)
        : url_(url), state_(new RequestState()), messagesHandled_(::GetTickCount64()) {
        const wchar_t* accept[] = {kAccept, nullptr};
        handle_ = ::WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, accept,
                                       secure ? WINHTTP_FLAG_SECURE : 0);
        if (!handle_) {
            const DWORD error = ::GetLastError();
            Close();
            ThrowRequestError(url_, L"WinHttpOpenRequest", error);
        }
        auto context = reinterpret_cast<DWORD_PTR>(state_);
        const DWORD notifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT |
                                    WINHTTP_CALLBACK_FLAG_HANDLES;
        // Closing does not wait for WinHTTP's last callback; one that comes later, even after the
        // host has freed the library, must still find the code.
        PinThisModule();
        if (!::WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
            ::WinHttpSetStatusCallback(handle_, &RequestState::OnStatus, notifications, 0) ==
                WINHTTP_INVALID_STATUS_CALLBACK) {
            const DWORD error = ::GetLastError();
            Close();
            ThrowRequestError(url_, L"WinHttpSetStatusCallback", error);
        }
        state_->AddOwner();  // the closing notification's share
    }

    ~Request() { Close(); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    HINTERNET get() const noexcept { return handle_; }
    char* Buffer(DWORD size) { return state_->Buffer(size); }

    void SetOption(DWORD option, void* value, DWORD size, const wchar_t* what) {
        if (!::WinHttpSetOption(handle_, option, value, size)) ThrowLastError(url_, what);
    }

    // Waits for the completion of the operation just started, handling window messages. With a
    // time-out, fails after that many milliseconds without news from WinHTTP. Ends with
    // OperationCancelled as soon as a wake-up finds the connection stopped or a WM_QUIT, which
    // stays posted for the thread's own message loop.
    DWORD Await(const wchar_t* operation, int timeoutMs, const State& connection) {
        unsigned seen = state_->Activity();
        ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
        // Most operations complete at once, inside the call that started them; messages are then
        // handled only every so often. Before every wait they are: under Wine a message that is
        // already queued may wake no wait, MWMO_INPUTAVAILABLE notwithstanding.
        bool handleMessages = ::GetTickCount64() - messagesHandled_ >= kMessageIntervalMs;
        for (;;) {
            if (handleMessages) HandleMessages();
            if (connection.Stopped()) throw OperationCancelled();
            const auto completion = state_->Take();
            if (completion.done) {
                if (completion.error) ThrowRequestError(url_, operation, completion.error);
                return completion.bytes;
            }
            if (!handleMessages) {
                handleMessages = true;
                continue;
            }
            if (const unsigned activity = state_->Activity(); activity != seen) {
                seen = activity;
                deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
            }
            DWORD wait = INFINITE;
            if (timeoutMs > 0) {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= deadline) ThrowRequestError(url_, operation, ERROR_WINHTTP_TIMEOUT);
                wait = static_cast<DWORD>(deadline - now);
            }
            const HANDLE event = state_->event();
            if (::MsgWaitForMultipleObjectsEx(1, &event, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_FAILED)
                ThrowLastError(url_, L"MsgWaitForMultipleObjectsEx");
        }
    }

private:
    void HandleMessages() {
        messagesHandled_ = ::GetTickCount64();
        if (!HandlePendingMessages()) throw OperationCancelled();
    }

    // Closing cancels what is in progress where WinHTTP can; it reports the closing later, from
    // one of its threads, and the state outlives us until then.
    void Close() noexcept {
        if (!state_) return;
        if (handle_) ::WinHttpCloseHandle(handle_);
        handle_ = nullptr;
        state_->Release();
        state_ = nullptr;
    }

    std::wstring url_;
    HINTERNET handle_ = nullptr;
    RequestState* state_ = nullptr;
    ULONGLONG messagesHandled_;
};

// How much a read of what is yet to come asks for. Wine's WinHTTP completes a read only once its
// buffer is full or the body has ended, so a read asks for about what the server sends in a
// fraction of a second: large reads keep pace with a fast server, small ones still bring news
// from a slow one well within any time-out.
class ReadSize {
public:
    static constexpr DWORD kSmallest = 8 * 1024;
    static constexpr DWORD kLargest = 1024 * 1024;

    DWORD Next() const noexcept { return size_; }

    // A read that comes back quickly may ask for more next time (where WinHTTP hands back what it
    // has, the size is only an upper bound); one that keeps us waiting asks for less.
    void Completed(ULONGLONG elapsedMs) noexcept {
        if (elapsedMs <= kQuickMs) {
            size_ = std::min(size_ * 2, kLargest);
        } else if (elapsedMs >= kSlowMs) {
            size_ = std::max(size_ / 2, kSmallest);
        }
    }

private:
    static constexpr ULONGLONG kQuickMs = 50;
    static constexpr ULONGLONG kSlowMs = 250;
    DWORD size_ = kSmallest;
};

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
        throw HttpError(L"アドレスが正しくありません: " + url);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        throw HttpError(L"http または https のアドレスではありません: " + url);
    CrackedUrl cracked;
    cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    cracked.port = parts.nPort;
    cracked.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) cracked.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (cracked.pathAndQuery.empty()) cracked.pathAndQuery = L"/";
    cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return cracked;
}

std::wstring QueryHeader(HINTERNET request, DWORD query) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    text.resize(size / sizeof(wchar_t));
    return text;
}

// The length the server announced, or -1 when it gave none.
int64_t ContentLength(HINTERNET request) {
    const std::wstring text = QueryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), iswdigit)) return -1;
    return std::stoll(text);
}

// Picks the strongest scheme the proxy offers and hands it the user's credentials.
bool SetProxyCredentials(HINTERNET request, const std::wstring& user, const std::wstring& password) {
    DWORD supported = 0, first = 0, target = 0;
    if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) return false;
    for (const DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                               WINHTTP_AUTH_SCHEME_BASIC}) {
        if (supported & scheme)
            return ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, user.c_str(), password.c_str(),
                                           nullptr) != FALSE;
    }
    return false;
}

std::wstring WithoutLineBreaks(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return text;
}

// The proxy is a setting of the session (some WinHTTPs honour no other), so a changed proxy
// opens a new one; its cookies go with it.
void OpenSession(State& state, const std::wstring& url) {
    if (state.session && state.sessionProxy == state.proxyServer) return;
    state.session.reset(::WinHttpOpen(
        kUserAgent, state.proxyServer.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        state.proxyServer.empty() ? WINHTTP_NO_PROXY_NAME : state.proxyServer.c_str(), WINHTTP_NO_PROXY_BYPASS,
        WINHTTP_FLAG_ASYNC));
    if (!state.session) ThrowLastError(url, L"WinHttpOpen");
    state.sessionProxy = state.proxyServer;
}

void PrepareRequest(Request& request, const State& state, const std::wstring& url) {
    DWORD redirects = HttpConnection::kMaxRedirects;
    request.SetOption(WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects,
                      L"WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS");
    // No credentials of the user's logon go to the servers.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    request.SetOption(WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon, L"WINHTTP_OPTION_AUTOLOGON_POLICY");
    // The read time-out is ours (Await). WinHTTP's own defaults would cut a download that may wait
    // longer; its limit trails ours instead, and without ours there is none.
    const int receiveMs = state.readTimeoutMs > 0 ? state.readTimeoutMs + kBackstopMarginMs : -1;
    if (!::WinHttpSetTimeouts(request.get(), 0, kConnectTimeoutMs, -1, receiveMs)) ThrowLastError(url, L"WinHttpSetTimeouts");
    DWORD responseMs = static_cast<DWORD>(receiveMs);
    request.SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs,
                      L"WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT");

    std::wstring headers;
    if (!state.referer.empty()) headers += L"Referer: " + state.referer + L"\r\n";
    if (!state.proxyServer.empty()) headers += L"Pragma: no-cache\r\n";
    if (!headers.empty() && !::WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                         WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        ThrowLastError(url, L"WinHttpAddRequestHeaders");
}

// Sends the request and waits for the response's headers, answering the proxy's request for
// credentials once; fails on any status but success.
void SendRequest(Request& request, const State& state, const std::wstring& url) {
    DWORD status = 0;
    for (bool credentialsGiven = false;;) {
        if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            ThrowLastError(url, L"WinHttpSendRequest");
        // Some WinHTTPs (Wine's) complete the send only once the response arrives.
        request.Await(L"WinHttpSendRequest", state.readTimeoutMs, state);
        if (!::WinHttpReceiveResponse(request.get(), nullptr)) ThrowLastError(url, L"WinHttpReceiveResponse");
        request.Await(L"WinHttpReceiveResponse", state.readTimeoutMs, state);

        DWORD size = sizeof status;
        if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            ThrowLastError(url, L"WinHttpQueryHeaders");
        // Proxy credentials go only in answer to the proxy's request for them.
        if (status != HTTP_STATUS_PROXY_AUTH_REQ || credentialsGiven || state.proxyUser.empty()) break;
        if (!SetProxyCredentials(request.get(), state.proxyUser, state.proxyPassword)) break;
        credentialsGiven = true;
    }
    if (status >= 300 || status < 200) {
        const bool redirect = status >= 300 && status < 400;
        throw HttpError((redirect ? L"転送が多すぎるか転送先がありません (HTTP " : L"サーバーがエラーを返しました (HTTP ") +
                        std::to_wstring(status) + L"): " + url);
    }
}

// The body's reads. Under Wine, WinHttpReadData runs in the calling thread whenever WinHTTP
// holds part of the body already, and then blocks there until its buffer is full, deaf to
// messages, time-out and cancellation. So each round first takes exactly what WinHTTP holds,
// which never blocks, and only then asks for more, which WinHTTP reads on its own threads.
class BodyReader {
public:
    BodyReader(Request& request, const State& state, const std::wstring& url)
        : request_(request), state_(state), url_(url) {}

    // The bytes WinHTTP holds, waiting for some when it holds none; 0 at the end of the body.
    DWORD Held() {
        if (!::WinHttpQueryDataAvailable(request_.get(), nullptr)) ThrowLastError(url_, L"WinHttpQueryDataAvailable");
        return request_.Await(L"WinHttpQueryDataAvailable", state_.readTimeoutMs, state_);
    }

    struct Chunk {
        const char* bytes;
        DWORD count;  // 0 at the end of the body
    };

    // Up to size bytes, valid until the next read.
    Chunk Read(DWORD size) {
        char* const buffer = request_.Buffer(size);
        if (!::WinHttpReadData(request_.get(), buffer, size, nullptr)) ThrowLastError(url_, L"WinHttpReadData");
        return {buffer, request_.Await(L"WinHttpReadData", state_.readTimeoutMs, state_)};
    }

private:
    Request& request_;
    const State& state_;
    const std::wstring& url_;
};

// Reads the body into the sink as it arrives, reporting the count so far; returns the count.
int64_t ReceiveBody(Request& request, const State& state, const std::wstring& url, int64_t byteLimit,
                    const HttpConnection::BodySink& sink) {
    BodyReader reader(request, state, url);
    ReadSize readSize;
    int64_t received = 0;
    const auto hand = [&](const BodyReader::Chunk& chunk) {
        if (chunk.count > byteLimit - received)
            ThrowTooLarge(url, L"上限 " + std::to_wstring(byteLimit) + L" バイトを超えました");
        sink(chunk.bytes, chunk.count);
        received += chunk.count;
        if (state.Stopped()) throw OperationCancelled();
        if (state.events.work) state.events.work(received);
    };
    for (;;) {
        const DWORD held = reader.Held();
        if (held == 0) return received;
        const auto taken = reader.Read(std::min(held, ReadSize::kLargest));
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

// One GET; the shared state keeps what it uses alive even when the connection object goes.
void Transfer(const std::shared_ptr<State> self, const std::wstring& url, int64_t byteLimit,
              const HttpConnection::BodySink& sink) {
    State& state = *self;
    if (state.Stopped()) throw OperationCancelled();
    // Messages handled while a transfer waits may ask for another one on this object.
    if (state.busy) throw HttpError(L"別の通信の途中です: " + url);
    state.busy = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{state.busy};

    const CrackedUrl target = CrackUrl(url);
    OpenSession(state, url);
    const UniqueInternet connect(::WinHttpConnect(state.session.get(), target.host.c_str(), target.port, 0));
    if (!connect) ThrowLastError(url, L"WinHttpConnect");
    Request request(connect.get(), url, target.pathAndQuery, target.secure);
    PrepareRequest(request, state, url);
    SendRequest(request, state, url);

    const int64_t length = ContentLength(request.get());
    if (length > byteLimit)
        ThrowTooLarge(url, std::to_wstring(length) + L" バイト、上限 " + std::to_wstring(byteLimit) + L" バイト");
    if (state.events.begin) state.events.begin(std::max<int64_t>(length, 0));
    try {
        const int64_t received = ReceiveBody(request, state, url, byteLimit, sink);
        if (length >= 0 && received < length)
            throw HttpError(L"受信の途中で接続が切れました (" + std::to_wstring(received) + L" / " +
                            std::to_wstring(length) + L" バイト): " + url);
    } catch (const OperationCancelled&) {
        throw;
    } catch (...) {
        EndAfterFailure(state);
        throw;
    }
    if (state.events.end) state.events.end();
}

}  // namespace

HttpConnection::HttpConnection() : state_(std::make_shared<detail::HttpConnectionState>()) {}

HttpConnection::~HttpConnection() { state_->abandoned = true; }

void HttpConnection::ApplyCheckSettings(std::wstring_view proxyHost, std::wstring_view proxyPortText,
                                        std::wstring_view user, std::wstring_view password) {
    State& state = *state_;
    state.readTimeoutMs = kCheckReadTimeoutMs;
    if (proxyHost.empty()) {
        state.proxyServer.clear();
        state.proxyUser.clear();
        state.proxyPassword.clear();
        return;
    }
    // The line the check ends with names the setting, whatever is wrong with its text.
    const std::wstring wrongPort = L"プロキシのポート番号が正しくありません: ";
    const std::optional<int32_t> port = ParseInt32(proxyPortText);
    if (!port) throw ConversionError(wrongPort + InvalidIntegerMessage(proxyPortText));
    if (*port < 1 || *port > 65535) throw ConversionError(wrongPort + std::wstring(proxyPortText));
    state.proxyServer = std::wstring(proxyHost) + L":" + std::to_wstring(*port);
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
