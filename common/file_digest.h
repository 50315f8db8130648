// The digest text of a whole file: its MD5 as 32 upper-case hexadecimal characters.
#pragma once

#include <string>

namespace kelvane {

inline constexpr size_t kDigestBlockSize = 16384;

// Reads the file in blocks of kDigestBlockSize through one fixed buffer, opened without
// sharing so that no other process can change it meanwhile. With pump, the window messages
// pending for the calling thread are handled and the thread sleeps 1 ms after every block, so
// the caller's windows keep responding. Raises a Win32Error when the file cannot be opened or
// a read fails.
std::wstring FileDigest(const std::wstring& path, bool pump);

}  // namespace kelvane
