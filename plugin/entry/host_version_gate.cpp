/*
 * Decides from the host's version text whether "BKA_SetStatus" must be present, comparing
 * case-insensitively against the release that introduced it.
 */
#include "plugin/entry/host_version_gate.h"

#include <algorithm>

#include "common/ascii_text.h"

namespace kelvane {
namespace {

constexpr std::size_t kLongestOptionalVersionBytes = 7;

bool RanksBelow(std::wstring_view left, std::wstring_view right) noexcept {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](wchar_t a, wchar_t b) { return AsciiUpper(a) < AsciiUpper(b); });
}

}  // namespace

bool HostRequiresSetStatus(std::size_t versionBytes, std::wstring_view versionText) noexcept {
    // A text of 8 or more bytes needs it whatever it says. Otherwise "2.00.05" ranks below and may
    // lack it, while "2.1" ranks above and needs it.
    return versionBytes > kLongestOptionalVersionBytes || !RanksBelow(versionText, kSetStatusSinceVersion);
}

}  // namespace kelvane
