// Whether a host must offer "BKA_SetStatus": only hosts older than the release that introduced
// it may lack it. Kept free of Windows headers so the rule is tested natively.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

// The oldest host version text that must export "BKA_SetStatus".
inline constexpr std::wstring_view kSetStatusSinceVersion = L"2.00.06";

// versionBytes is the length of the host's version text in bytes, versionText the same text
// converted from the system code page. A text longer than 7 bytes, or one that does not rank
// below kSetStatusSinceVersion (ASCII letters folded, a proper prefix ranking lower), needs it.
bool HostRequiresSetStatus(std::size_t versionBytes, std::wstring_view versionText) noexcept;

}  // namespace kelvane
