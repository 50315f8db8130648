/*
 * Decides whether the host requires SetStatus: a version of more than seven bytes always does;
 * otherwise the version text must not rank below kSetStatusSinceVersion, compared without ASCII
 * letter case.
 */
#include "plugin/host_version_gate.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr std::size_t kLongestOptionalVersionBytes = 7;

wchar_t FoldAsciiCase(wchar_t c) noexcept { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool RanksBelow(std::wstring_view left, std::wstring_view right) noexcept {
    // A text that is a prefix of the other ranks below it.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](wchar_t a, wchar_t b) { return FoldAsciiCase(a) < FoldAsciiCase(b); });
}

}  // namespace

bool HostRequiresSetStatus(std::size_t versionBytes, std::wstring_view versionText) noexcept {
    return versionBytes > kLongestOptionalVersionBytes || !RanksBelow(versionText, kSetStatusSinceVersion);
}

}  // namespace kelvane
