// The digest text of a whole file: its MD5 (or SHA-256) as upper-case hexadecimal characters.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cancellation.h"
#include "common/digest_text.h"

namespace kelvane {

inline constexpr size_t kDigestBlockSize = 16384;

// The MD5 digest text of the file, read in blocks of kDigestBlockSize through one fixed buffer.
// The file is opened with shared reading only: other readers may open it meanwhile, nobody may
// write to it, and the open fails while another handle may write to it or shares no reading;
// such a hold is waited for up to 2 s (held_file.h), sleeping, or with pump handling messages.
// Raises a Win32Error when the file cannot be opened or a read fails.
//
// With pump, the window messages pending for the calling thread are handled after the first
// block and then after a block once every 10 ms, so the caller's windows keep responding; there
// is no pause between blocks. A quit request met there (the host is closing) stays posted and
// raises OperationCancelled, and so does the cancel signal when the messages of a pass set it.
std::wstring FileDigest(const std::wstring& path, bool pump, const CancelSignal* cancel = nullptr);

// The file's digest texts for each of the algorithms, in their order, from one pass over the file
// read as FileDigest reads it.
std::vector<std::wstring> FileDigests(const std::wstring& path, std::span<const DigestAlgorithm> algorithms, bool pump,
                                      const CancelSignal* cancel = nullptr);

// The digest of bytes in memory, as bytes.
std::vector<uint8_t> DigestOfBytes(std::string_view bytes, DigestAlgorithm algorithm);

// The digest text of a file the caller holds open (with read access), read from its start
// whatever the file pointer was. Raises a Win32Error when a read fails.
std::wstring DigestOfOpenFile(HANDLE file, DigestAlgorithm algorithm);

// Copies the file the caller holds open (with read access), from its start, to target (open for
// writing) and gives the digest text of exactly the bytes written, from the one read of each
// block. Raises a Win32Error when a read or a write fails.
std::wstring DigestWhileCopying(HANDLE source, HANDLE target, DigestAlgorithm algorithm);

}  // namespace kelvane
