// The handles of WinHTTP (sessions, connections, requests), owned as every other handle is.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "common/unique_handle.h"

namespace kelvane {

using UniqueInternet = UniqueHandle<NullHandleTraits<HINTERNET, &::WinHttpCloseHandle>>;

}  // namespace kelvane
