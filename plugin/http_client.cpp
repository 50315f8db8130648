#include "plugin/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "common/b2info.h"
#include "common/integer_text.h"
#include "common/latin1.h"
#include "common/message_pump.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
constexpr wchar_t kAccept[] = L"text/html, */*";
constexpr DWORD kReadChunk = 64 * 1024;
// WinHTTP reports a closed handle promptly; the bound only keeps a faulty stack from hanging us.
constexpr DWORD kClosingWaitMs = 5000;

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

// What one request shares with WinHTTP's callback, which runs on system threads. Two owners:
// the request in progress and the handle's closing notification; the last one frees it, so no
// callback ever reaches freed memory.
class RequestState {
public:
    RequestState() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), buffer_(kReadChunk) {
        if (!event_) ThrowRequestError(L"", L"CreateEvent", ::GetLastError());
    }

    HANDLE event() const noexcept { return event_.get(); }
    char* buffer() noexcept { return buffer_.data(); }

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

    bool Closed() noexcept {
        Lock lock(*this);
        return closed_;
    }

    static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) noexcept {
        auto* state = reinterpret_cast<RequestState*>(context);
        if (!state) return;
        {
            Lock lock(*state);
            state->Record(status, info, infoLength);
            ::SetEvent(state->event_.get());
        }
        if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) state->Release();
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
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: closed_ = true; break;
        default: ++activity_; break;
        }
    }

    UniqueHandleObject event_;
    std::vector<char> buffer_;  // WinHTTP reads into it; it lives as long as the handle may use it
    SRWLOCK lock_ = SRWLOCK_INIT;
    LONG owners_ = 1;
    Completion completion_;
    unsigned activity_ = 0;
    bool closed_ = false;
};

// Handles the window messages of the calling thread while a transfer waits. A WM_QUIT ends the
// transfer and is posted again for the thread's own message loop.
void PumpMessages(const std::wstring& url) {
    if (!HandlePendingMessages()) ThrowRequestError(url, L"WM_QUIT", ERROR_WINHTTP_OPERATION_CANCELLED);
}

// One request handle with its callback state; closing waits until WinHTTP is done with it.
class Request {
public:
    Request(HINTERNET connect, const std::wstring& url, const std::wstring& path, bool secure)
        : url_(url), state_(new RequestState()) {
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
        // Closing waits for WinHTTP's last callback only so long; one that comes later, even after
        // the host has freed the library, must still find the code.
        PinThisModule();
        if (!::WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
            ::WinHttpSetStatusCallback(handle_, &RequestState::OnStatus, notifications, 0) ==
                WINHTTP_INVALID_STATUS_CALLBACK) {
            const DWORD error = ::GetLastError();
            Close();
            ThrowRequestError(url_, L"WinHttpSetStatusCallback", error);
        }
        callbackSet_ = true;
        state_->AddOwner();  // the closing notification's share
    }

    ~Request() { Close(); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    HINTERNET get() const noexcept { return handle_; }
    char* buffer() noexcept { return state_->buffer(); }

    void SetOption(DWORD option, void* value, DWORD size, const wchar_t* what) {
        if (!::WinHttpSetOption(handle_, option, value, size)) ThrowLastError(url_, what);
    }

    // Waits for the completion of the operation just started, handling window messages. With a
    // time-out, fails after that many milliseconds without news from WinHTTP.
    DWORD Await(int timeoutMs) {
        unsigned seen = state_->Activity();
        ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
        for (;;) {
            // The completion may have come already, even inside the call that started the operation.
            const auto completion = state_->Take();
            if (completion.done) {
                if (completion.error) ThrowRequestError(url_, L"WinHTTP", completion.error);
                return completion.bytes;
            }
            if (const unsigned activity = state_->Activity(); activity != seen) {
                seen = activity;
                deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
            }
            DWORD wait = INFINITE;
            if (timeoutMs > 0) {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= deadline) ThrowRequestError(url_, L"WinHttpReadData", ERROR_WINHTTP_TIMEOUT);
                wait = static_cast<DWORD>(deadline - now);
            }
            const HANDLE event = state_->event();
            const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &event, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0 + 1) PumpMessages(url_);
            if (woke == WAIT_FAILED) ThrowLastError(url_, L"MsgWaitForMultipleObjectsEx");
        }
    }

private:
    // Closing cancels what is in progress; WinHTTP then reports the closing from one of its
    // threads, after which it calls back no more.
    void Close() noexcept {
        if (!state_) return;
        if (handle_) ::WinHttpCloseHandle(handle_);
        handle_ = nullptr;
        if (callbackSet_) {
            const ULONGLONG deadline = ::GetTickCount64() + kClosingWaitMs;
            while (!state_->Closed()) {
                const ULONGLONG now = ::GetTickCount64();
                if (now >= deadline) break;
                ::WaitForSingleObject(state_->event(), static_cast<DWORD>(deadline - now));
            }
        }
        state_->Release();
        state_ = nullptr;
    }

    std::wstring url_;
    HINTERNET handle_ = nullptr;
    RequestState* state_ = nullptr;
    bool callbackSet_ = false;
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
    bool abandoned = false;  // the connection object is gone
};

}  // namespace detail

namespace {

using State = detail::HttpConnectionState;

// Calls the end event once the begin event has been given, also when the transfer fails, unless
// the connection object is gone.
class WorkScope {
public:
    WorkScope(const State& state, int64_t total) : state_(state) {
        if (state_.events.begin) state_.events.begin(total);
    }
    ~WorkScope() {
        if (!ended_ && !state_.abandoned && state_.events.end) {
            try {
                state_.events.end();
            } catch (...) {
                // The transfer's own failure is already on its way out.
            }
        }
    }
    void Work(int64_t count) {
        if (state_.events.work) state_.events.work(count);
    }
    void End() {
        ended_ = true;
        if (state_.events.end) state_.events.end();
    }

private:
    const State& state_;
    bool ended_ = false;
};

// One GET; the shared state keeps what it uses alive even when the connection object goes.
void Transfer(const std::shared_ptr<State> self, const std::wstring& url, std::string& buffer) {
    State& state = *self;
    // Messages handled while a transfer waits may ask for another one on this object.
    if (state.busy) throw HttpError(L"別の通信の途中です: " + url);
    state.busy = true;
    struct Idle {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{state.busy};
    // Waits for WinHTTP; the caller's buffer and events are touched only while their owner lives.
    const auto await = [&](Request& request, int timeoutMs) {
        const DWORD result = request.Await(timeoutMs);
        if (state.abandoned) ThrowRequestError(url, L"HttpConnection", ERROR_WINHTTP_OPERATION_CANCELLED);
        return result;
    };

    const CrackedUrl target = CrackUrl(url);
    // The proxy is a setting of the session (some WinHTTPs honour no other), so a changed proxy
    // opens a new one; its cookies go with it.
    if (!state.session || state.sessionProxy != state.proxyServer) {
        state.session.reset(::WinHttpOpen(
            kUserAgent, state.proxyServer.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
            state.proxyServer.empty() ? WINHTTP_NO_PROXY_NAME : state.proxyServer.c_str(), WINHTTP_NO_PROXY_BYPASS,
            WINHTTP_FLAG_ASYNC));
        if (!state.session) ThrowLastError(url, L"WinHttpOpen");
        state.sessionProxy = state.proxyServer;
    }
    const UniqueInternet connect(::WinHttpConnect(state.session.get(), target.host.c_str(), target.port, 0));
    if (!connect) ThrowLastError(url, L"WinHttpConnect");
    Request request(connect.get(), url, target.pathAndQuery, target.secure);

    DWORD redirects = HttpConnection::kMaxRedirects;
    request.SetOption(WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects,
                      L"WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS");
    // No credentials of the user's logon go to the servers.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    request.SetOption(WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon, L"WINHTTP_OPTION_AUTOLOGON_POLICY");
    // The read time-out is ours (Await); WinHTTP's own receive time-outs would cut a long download.
    if (!::WinHttpSetTimeouts(request.get(), 0, 60000, -1, -1)) ThrowLastError(url, L"WinHttpSetTimeouts");
    DWORD noLimit = INFINITE;
    request.SetOption(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &noLimit, sizeof noLimit,
                      L"WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT");

    std::wstring headers;
    if (!state.referer.empty()) headers += L"Referer: " + state.referer + L"\r\n";
    if (!state.proxyServer.empty()) headers += L"Pragma: no-cache\r\n";
    if (!headers.empty() && !::WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                         WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
        ThrowLastError(url, L"WinHttpAddRequestHeaders");

    DWORD status = 0;
    for (bool credentialsGiven = false;;) {
        if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            ThrowLastError(url, L"WinHttpSendRequest");
        await(request, 0);
        if (!::WinHttpReceiveResponse(request.get(), nullptr)) ThrowLastError(url, L"WinHttpReceiveResponse");
        await(request, state.readTimeoutMs);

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

    const int64_t length = ContentLength(request.get());
    WorkScope work(state, std::max<int64_t>(length, 0));
    int64_t received = 0;
    for (;;) {
        if (!::WinHttpQueryDataAvailable(request.get(), nullptr)) ThrowLastError(url, L"WinHttpQueryDataAvailable");
        const DWORD available = await(request, state.readTimeoutMs);
        if (available == 0) break;
        if (!::WinHttpReadData(request.get(), request.buffer(), std::min(available, kReadChunk), nullptr))
            ThrowLastError(url, L"WinHttpReadData");
        const DWORD read = await(request, state.readTimeoutMs);
        if (read == 0) break;
        buffer.append(request.buffer(), read);
        received += read;
        work.Work(received);
    }
    if (length >= 0 && received < length)
        throw HttpError(L"受信の途中で接続が切れました (" + std::to_wstring(received) + L" / " +
                        std::to_wstring(length) + L" バイト): " + url);
    work.End();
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
    const int32_t port = ToInt32(proxyPortText);
    if (port < 1 || port > 65535) throw ConversionError(L"プロキシのポート番号が正しくありません: " + std::wstring(proxyPortText));
    state.proxyServer = std::wstring(proxyHost) + L":" + std::to_wstring(port);
    state.proxyUser = user;
    state.proxyPassword = password;
}

void HttpConnection::SetReadTimeout(int milliseconds) { state_->readTimeoutMs = std::max(milliseconds, 0); }

void HttpConnection::SetReferer(std::wstring referer) { state_->referer = WithoutLineBreaks(std::move(referer)); }

void HttpConnection::SetWorkEvents(HttpWorkEvents events) { state_->events = std::move(events); }

std::wstring HttpConnection::GetText(const std::wstring& url) {
    std::string body;
    Transfer(state_, url, body);
    return WidenLatin1(body);
}

void HttpConnection::GetBytes(const std::wstring& url, std::string& buffer) { Transfer(state_, url, buffer); }


}  // namespace kelvane
