// The window's HTTP connection object: WinHTTP in asynchronous mode, while the calling window
// thread keeps handling its messages, so the window and the host stay responsive during a
// transfer without a thread of our own. Settings stay on the object from one request to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/errors.h"

namespace kelvane {

// A failed request: no connection, a time-out, an error status, too many redirects, a body
// cut short, a cancelled transfer.
class HttpError : public DisplayableError {
public:
    using DisplayableError::DisplayableError;
};

// The progress of a body: begin with the expected total (0 when the server gives none), work
// with the bytes received so far, end once the body is done or the request has failed.
struct HttpWorkEvents {
    std::function<void(int64_t total)> begin;
    std::function<void(int64_t count)> work;
    std::function<void()> end;
};

namespace detail {
struct HttpConnectionState;
}

class HttpConnection {
public:
    static constexpr int kCheckReadTimeoutMs = 10000;
    static constexpr int kMaxRedirects = 15;

    HttpConnection();
    // A transfer in progress (further up the stack) fails at its next step, without calling the
    // work events or touching the caller's buffer again.
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // The request settings of a check: read time-out 10 s; with a proxy host, the proxy with
    // its port, user name and password and "Pragma: no-cache"; an empty proxy host means no
    // proxy. A port text that is no integer, or no port number (1 to 65535), raises a
    // ConversionError naming it and changes nothing.
    void ApplyCheckSettings(std::wstring_view proxyHost, std::wstring_view proxyPortText, std::wstring_view user,
                            std::wstring_view password);

    // Milliseconds without data before a request fails; 0 waits without limit.
    void SetReadTimeout(int milliseconds);
    void SetReferer(std::wstring referer);
    void SetWorkEvents(HttpWorkEvents events);

    // The body of a successful response, each byte as the character of the same code.
    std::wstring GetText(const std::wstring& url);

    // Appends the body of the response to the buffer as it arrives, so that a part received
    // before a failure stays there.
    void GetBytes(const std::wstring& url, std::string& buffer);

private:
    // Everything a transfer uses, shared with the transfer in progress: messages handled while it
    // waits may destroy this object, and the transfer then ends without touching freed memory.
    std::shared_ptr<detail::HttpConnectionState> state_;
};

}  // namespace kelvane
