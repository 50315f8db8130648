/*
 * Builds and parses the per-process name of a partial download. The writer puts the decimal
 * process id between a fixed prefix and suffix; the reader accepts only a name that writer could
 * have produced and returns its id.
 */
#include "plugin/check/partial_download_name.h"

#include <limits>

namespace kelvane {
namespace {

constexpr std::wstring_view kPrefix = L"Kelvane-download-";
constexpr std::wstring_view kSuffix = L".partial";

}  // namespace

std::wstring PartialDownloadFileName(uint32_t processId) {
    return std::wstring(kPrefix) + std::to_wstring(processId) + std::wstring(kSuffix);
}

std::optional<uint32_t> PartialDownloadOwner(std::wstring_view fileName) {
    if (fileName.size() < kPrefix.size() + kSuffix.size() || !fileName.starts_with(kPrefix) || !fileName.ends_with(kSuffix))
        return std::nullopt;
    const std::wstring_view digits = fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    // A name as written has no leading zero: any other is not ours to remove.
    if (digits.empty() || (digits.size() > 1 && digits[0] == L'0')) return std::nullopt;
    uint64_t id = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9') return std::nullopt;
        // The id is held in 64 bits and tested after each digit, so a value past 32 bits is
        // refused before another digit could overflow it: "4294967296" fails at its last digit.
        id = id * 10 + static_cast<uint64_t>(c - L'0');
        if (id > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(id);
}

}  // namespace kelvane
