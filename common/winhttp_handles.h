// The handles of WinHTTP (sessions, connections, requests), owned as every other handle is.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "common/unique_handle.h"

namespace kelvane {

using UniqueInternet = UniqueHandle<NullHandleTraits<HINTERNET, &::WinHttpCloseHandle>>;

namespace detail {
inline void FreeGlobalText(LPWSTR text) noexcept { ::GlobalFree(text); }
}  // namespace detail

// A text that WinHTTP allocated for its caller; empty when it gave none.
using UniqueGlobalText = UniqueHandle<NullHandleTraits<LPWSTR, &detail::FreeGlobalText>>;
inline std::wstring TextOf(const UniqueGlobalText& text) { return text ? std::wstring(text.get()) : std::wstring(); }

}  // namespace kelvane
