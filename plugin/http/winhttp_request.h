// One WinHTTP request in asynchronous mode: its handle, what it shares with WinHTTP's callback
// and the wait for each operation, during which the calling window thread keeps handling its
// messages. The connection (http_client.h) sends it and reads its body.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/winhttp_handles.h"

namespace kelvane {

// Every request's, the proxy scripts' fetches included.
inline constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// An HttpError for a failed operation on the address, with the reason the system's code gives
// and its cause.
[[noreturn]] void ThrowRequestError(const std::wstring& url, const wchar_t* operation, DWORD code);
// The same with the calling thread's last error.
[[noreturn]] void ThrowRequestLastError(const std::wstring& url, const wchar_t* operation);

class WinHttpRequestState;

class WinHttpRequest {
public:
    // Asked at every wake-up of a wait: true ends the transfer with OperationCancelled.
    using StopQuery = std::function<bool()>;

    // A GET of the path (with its query) on the connection, notifying every completion.
    WinHttpRequest(HINTERNET connect, const std::wstring& url, const std::wstring& path, bool secure, StopQuery stopped);
    // Closing cancels what is in progress where WinHTTP can; a callback that comes later still
    // finds its state.
    ~WinHttpRequest();
    WinHttpRequest(const WinHttpRequest&) = delete;
    WinHttpRequest& operator=(const WinHttpRequest&) = delete;

    HINTERNET get() const noexcept { return handle_; }
    // The buffer for the next read, at least this large, valid until the next call. WinHTTP may
    // still write into it after the request is closed, so it lives as long as the callback's state.
    char* Buffer(DWORD size);

    // Raises an HttpError naming the option when WinHTTP refuses it.
    void SetOption(DWORD option, void* value, DWORD size, const wchar_t* what);

    // A header of the answer (a WINHTTP_QUERY_ value), empty when it has none.
    std::wstring Header(DWORD query) const;
    // The length the server announced, or -1 when it gave none.
    int64_t AnnouncedLength() const;

    // Waits for the completion of the operation just started, handling window messages; returns
    // the byte count it reports. With a time-out, fails after that many milliseconds without news
    // from WinHTTP. Ends with OperationCancelled as soon as a wake-up finds the transfer stopped or
    // a WM_QUIT, which stays posted for the thread's own message loop.
    DWORD Await(const wchar_t* operation, int timeoutMs);

private:
    void HandleMessages();
    void Close() noexcept;

    std::wstring url_;
    StopQuery stopped_;
    HINTERNET handle_ = nullptr;
    WinHttpRequestState* state_ = nullptr;
    ULONGLONG messagesHandled_;
};

}  // namespace kelvane
