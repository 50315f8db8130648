#include "plugin/http/winhttp_request.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/message_pump.h"
#include "common/module_paths.h"
#include "plugin/http/http_error.h"
#include "plugin/http/http_texts.h"

namespace kelvane {
namespace {

constexpr wchar_t kAccept[] = L"text/html, */*";
// A read that completes at once never waits, so messages are also handled at this pace.
constexpr ULONGLONG kMessageIntervalMs = 50;

struct FailureReason {
    const wchar_t* text;
    FailureCause cause;
};

FailureReason ReasonFor(DWORD code) noexcept {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return {http_text::kTimedOut, FailureCause::TimedOut};
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return {http_text::kCannotConnect, FailureCause::CannotConnect};
    case ERROR_WINHTTP_REDIRECT_FAILED: return {http_text::kTooManyRedirects, FailureCause::Unnamed};
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return {http_text::kUntrustedCertificate, FailureCause::CertificateRefused};
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return {http_text::kNoSecureChannel, FailureCause::Unnamed};
    case ERROR_WINHTTP_CONNECTION_ERROR: return {http_text::kConnectionLost, FailureCause::Unnamed};
    case ERROR_WINHTTP_OPERATION_CANCELLED: return {http_text::kCancelled, FailureCause::Unnamed};
    default: return {http_text::kFailed, FailureCause::Unnamed};
    }
}

}  // namespace

[[noreturn]] void ThrowRequestError(const std::wstring& url, const wchar_t* operation, DWORD code) {
    const FailureReason reason = ReasonFor(code);
    throw HttpError(http_text::RequestFailed(reason.text, operation, code, url), {reason.cause});
}

[[noreturn]] void ThrowRequestLastError(const std::wstring& url, const wchar_t* operation) {
    ThrowRequestError(url, operation, ::GetLastError());
}

// What one request shares with WinHTTP's callback, which runs on system threads. Two owners:
// the request in progress and the handle's closing notification; the last one frees it, so no
// callback ever reaches freed memory, however late it comes.
class WinHttpRequestState {
public:
    WinHttpRequestState() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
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
        auto* state = reinterpret_cast<WinHttpRequestState*>(context);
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
    ~WinHttpRequestState() = default;

    struct Lock {
        explicit Lock(WinHttpRequestState& s) : lock(&s.lock_) { ::AcquireSRWLockExclusive(lock); }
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

WinHttpRequest::WinHttpRequest(HINTERNET connect, const std::wstring& url, const std::wstring& path, bool secure,
                               StopQuery stopped)
    : url_(url), stopped_(std::move(stopped)), state_(new WinHttpRequestState()), messagesHandled_(::GetTickCount64()) {
    const wchar_t* accept[] = {kAccept, nullptr};
    handle_ = ::WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, accept,
                                   secure ? WINHTTP_FLAG_SECURE : 0);
    if (!handle_) {
        const DWORD error = ::GetLastError();
        Close();
        ThrowRequestError(url_, L"WinHttpOpenRequest", error);
    }
    auto context = reinterpret_cast<DWORD_PTR>(state_);
    const DWORD notifications =
        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT | WINHTTP_CALLBACK_FLAG_HANDLES;
    // Closing does not wait for WinHTTP's last callback; one that comes later, even after the
    // host has freed the library, must still find the code.
    PinThisModule();
    if (!::WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        ::WinHttpSetStatusCallback(handle_, &WinHttpRequestState::OnStatus, notifications, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
        const DWORD error = ::GetLastError();
        Close();
        ThrowRequestError(url_, L"WinHttpSetStatusCallback", error);
    }
    state_->AddOwner();  // the closing notification's share
}

WinHttpRequest::~WinHttpRequest() { Close(); }

char* WinHttpRequest::Buffer(DWORD size) { return state_->Buffer(size); }

void WinHttpRequest::SetOption(DWORD option, void* value, DWORD size, const wchar_t* what) {
    if (!::WinHttpSetOption(handle_, option, value, size)) ThrowRequestLastError(url_, what);
}

std::wstring WinHttpRequest::Header(DWORD query) const {
    DWORD size = 0;
    ::WinHttpQueryHeaders(handle_, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(handle_, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    text.resize(size / sizeof(wchar_t));
    return text;
}

int64_t WinHttpRequest::AnnouncedLength() const {
    const std::wstring text = Header(WINHTTP_QUERY_CONTENT_LENGTH);
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), iswdigit)) return -1;
    return std::stoll(text);
}

DWORD WinHttpRequest::Await(const wchar_t* operation, int timeoutMs) {
    unsigned seen = state_->Activity();
    ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    // Most operations complete at once, inside the call that started them; messages are then
    // handled only every so often. Before every wait they are: under Wine a message that is
    // already queued may wake no wait, MWMO_INPUTAVAILABLE notwithstanding.
    bool handleMessages = ::GetTickCount64() - messagesHandled_ >= kMessageIntervalMs;
    for (;;) {
        if (handleMessages) HandleMessages();
        if (stopped_()) throw OperationCancelled();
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
            ThrowRequestLastError(url_, L"MsgWaitForMultipleObjectsEx");
    }
}

void WinHttpRequest::HandleMessages() {
    messagesHandled_ = ::GetTickCount64();
    if (!HandlePendingMessages()) throw OperationCancelled();
}

void WinHttpRequest::Close() noexcept {
    if (!state_) return;
    if (handle_) ::WinHttpCloseHandle(handle_);
    handle_ = nullptr;
    state_->Release();
    state_ = nullptr;
}

}  // namespace kelvane
