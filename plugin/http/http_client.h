// The window's HTTP connection object: WinHTTP in asynchronous mode, while the calling window
// thread keeps handling its messages, so the window and the host stay responsive during a
// transfer without a thread of our own. Settings stay on the object from one request to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/http/http_error.h"

namespace kelvane {

// The progress of a body: begin with the expected total (0 when the server gives none), work
// with the bytes received so far, end once the body is done or the request has failed. None is
// called again once the transfer ends with OperationCancelled.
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
    static constexpr int kCheckReadTimeoutMs = 10000;            // the manifest page
    static constexpr int64_t kPageByteLimit = int64_t{1} << 20;  // 1 MiB
    static constexpr int kMaxRedirects = 15;
    using BodySink = std::function<void(const char* bytes, size_t count)>;

    HttpConnection();
    // A transfer in progress (further up the stack) ends at its next wake-up with
    // OperationCancelled, without calling the work events or the sink again.
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // The request settings of a check: read time-out 10 s; with a proxy host, that proxy with
    // its port for every address. An empty proxy host leaves each address to the user's Internet
    // settings (system_proxy.h). The user name and password go to whichever of the two proxies
    // asks for credentials; a proxy of the system's gets the logged-on user's own when they are
    // empty. Every request through a proxy carries "Pragma: no-cache". A port text that is no
    // integer, or no port number (1 to 65535), raises a ConversionError naming it and changes
    // nothing.
    void ApplyCheckSettings(std::wstring_view proxyHost, std::wstring_view proxyPortText, std::wstring_view user,
                            std::wstring_view password);

    // Milliseconds without news from the server, from the connection to the last byte, before
    // a request fails; 0 waits without limit.
    void SetReadTimeout(int milliseconds);
    void SetReferer(std::wstring referer);
    void SetWorkEvents(HttpWorkEvents events);

    // For a message handled while a transfer of this object waits: the transfer ends at its next
    // wake-up with OperationCancelled, without calling the work events or the sink again, and
    // every later request fails at once with OperationCancelled. A WM_QUIT met while a transfer
    // waits ends it the same way and stays posted for the thread's own message loop.
    void Cancel() noexcept;

    // The body of a successful response of at most kPageByteLimit bytes, each byte as the
    // character of the same code.
    std::wstring GetText(const std::wstring& url);

    // Hands the body of a successful response to the sink as it arrives, so that what was handed
    // before a failure stays handed. A body longer than byteLimit fails with an HttpError, at once
    // when its announced length says so, else as soon as it passes the limit. An exception from
    // the sink ends the transfer and leaves GetToSink as it is, not wrapped in an HttpError.
    void GetToSink(const std::wstring& url, int64_t byteLimit, const BodySink& sink);

private:
    // Everything a transfer uses, shared with the transfer in progress: messages handled while it
    // waits may destroy this object, and the transfer then ends without touching freed memory.
    std::shared_ptr<detail::HttpConnectionState> state_;
};

}  // namespace kelvane
