// The name of the file an installer downloads into: the data folder holds one per process that
// downloads, named after the process, so that a file left by a process that no longer runs can
// be told from one that a download still fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// "Kelvane-download-<id>.partial", the id in decimal.
inline constexpr wchar_t kPartialDownloadMask[] = L"Kelvane-download-*.partial";
std::wstring PartialDownloadFileName(uint32_t processId);

// The id of the process whose partial download a file name is, exactly as PartialDownloadFileName
// writes it; none for any other name (another file of the folder, leading zeros, an id past 32 bits).
std::optional<uint32_t> PartialDownloadOwner(std::wstring_view fileName);

}  // namespace kelvane
