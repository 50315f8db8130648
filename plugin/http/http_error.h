// The failures of a request, raised by the connection and by each WinHTTP call it makes.
#pragma once

#include <string>
#include <utility>

#include "common/errors.h"
#include "plugin/http/http_texts.h"

namespace kelvane {

// A failed request: no connection, a time-out, an error status, too many redirects, a body
// cut short or larger than the request allows.
class HttpError : public DisplayableError {
public:
    explicit HttpError(std::wstring message, RequestFailure failure = {})
        : DisplayableError(std::move(message)), failure_(failure) {}

    const RequestFailure& failure() const noexcept { return failure_; }
    void WentThrough(ProxyOrigin proxy) noexcept { failure_.proxy = proxy; }

private:
    RequestFailure failure_;
};

// An answer larger than the request allows: what it delivered before its limit is no body anyone
// asked for.
class HttpBodyTooLarge : public HttpError {
public:
    using HttpError::HttpError;
};

}  // namespace kelvane
