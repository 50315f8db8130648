/*
 * Performs a direct synchronous GET through WinHTTP. The address is split into host, port and
 * path, and a session with no proxy sends the request. Any status other than 200 becomes a
 * failure, and the body is read in fixed-size chunks. Every failed call throws a Win32Error named
 * after it.
 */
#include "tests/bench/bare_winhttp.h"

#include <winhttp.h>

#include <vector>

#include "common/win32_error.h"
#include "common/winhttp_handles.h"

namespace kelvane::bench {
namespace {

UniqueInternet Opened(HINTERNET handle, const wchar_t* operation) {
    if (!handle) throw Win32Error(operation);
    return UniqueInternet(handle);
}

void Succeeds(BOOL result, const wchar_t* operation) {
    if (!result) throw Win32Error(operation);
}

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
};

Target Crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 makes WinHttpCrackUrl return pointers into url, which are then copied into
    // the Target's own strings.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    Succeeds(::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts), L"WinHttpCrackUrl");
    return {std::wstring(parts.lpszHostName, parts.dwHostNameLength), parts.nPort,
            std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength)};
}

DWORD StatusCode(HINTERNET request) {
    // WINHTTP_QUERY_FLAG_NUMBER returns the status as a DWORD, so size is the size of one.
    DWORD status = 0, size = sizeof status;
    Succeeds(::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                   &status, &size, WINHTTP_NO_HEADER_INDEX),
             L"WinHttpQueryHeaders");
    return status;
}

}  // namespace

int64_t BareGet(const std::wstring& url, DWORD readSize, const BodySink& sink) {
    const Target target = Crack(url);
    const auto session =
        Opened(::WinHttpOpen(L"kelvane-bench", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0),
               L"WinHttpOpen");
    // The handles are destroyed in reverse order, request first and session last, both on return
    // and on every throw.
    const auto connect = Opened(::WinHttpConnect(session.get(), target.host.c_str(), target.port, 0), L"WinHttpConnect");
    const auto request = Opened(::WinHttpOpenRequest(connect.get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                     WINHTTP_DEFAULT_ACCEPT_TYPES, 0),
                                L"WinHttpOpenRequest");
    Succeeds(::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0),
             L"WinHttpSendRequest");
    Succeeds(::WinHttpReceiveResponse(request.get(), nullptr), L"WinHttpReceiveResponse");
    if (StatusCode(request.get()) != HTTP_STATUS_OK) throw Win32Error(L"GET " + url, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);

    std::vector<char> buffer(readSize);
    int64_t length = 0;
    // count is added only after the sink has taken it. For a 4096-byte body read in 65536-byte
    // chunks, if the first read gives 4096, length becomes 4096, the next read gives 0, and 4096
    // is returned.
    for (DWORD count = 0;; length += count) {
        Succeeds(::WinHttpReadData(request.get(), buffer.data(), readSize, &count), L"WinHttpReadData");
        if (count == 0) return length;
        sink(buffer.data(), count);
    }
}

}  // namespace kelvane::bench
