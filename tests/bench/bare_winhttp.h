// The reference the connection is measured against: the plainest synchronous WinHTTP GET, with
// no messages handled, no time-outs of its own, no limits and no progress.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kelvane::bench {

using BodySink = std::function<void(const char* bytes, size_t count)>;

// Reads the body in reads of readSize bytes into the sink; the body's length. Throws a
// Win32Error on any failure, an error status included.
int64_t BareGet(const std::wstring& url, DWORD readSize, const BodySink& sink);

}  // namespace kelvane::bench
