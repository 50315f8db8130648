// The user's Internet settings as Windows keeps them, written for a test or a benchmark: the
// DefaultConnectionSettings value that WinHttpGetIEProxyConfigForCurrentUser reads.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::testing {

// The flags of the value.
inline constexpr uint32_t kDirect = 1, kFixedProxy = 2, kProxyScript = 4, kDetectProxy = 8;

// The servers and proxies of the tests all live on loopback, which goes past a fixed proxy unless
// its bypass list says so.
inline constexpr wchar_t kLoopbackThroughProxy[] = L"<-loopback>";

// Raises std::runtime_error when the registry refuses it.
void WriteInternetSettings(uint32_t flags, const std::wstring& proxy = L"", const std::wstring& bypass = L"",
                           const std::wstring& script = L"");

}  // namespace kelvane::testing
