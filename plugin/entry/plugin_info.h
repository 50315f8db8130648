// The record in which the host shows who and what the plug-in is.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

inline constexpr std::size_t kPluginInfoFieldSize = 80;
inline constexpr std::size_t kPluginNameOffset = 0;
inline constexpr std::size_t kPluginAuthorOffset = 80;
inline constexpr std::size_t kPluginVersionOffset = 160;
inline constexpr std::size_t kPluginDescriptionOffset = 240;

inline constexpr char kPluginName[] = "Kelvane Check Plugin";
inline constexpr std::wstring_view kPluginDescription = L"Becky!にアップデートチェック機能を付加します。";

// Writes the four zero-terminated texts, the author and the description in Shift-JIS whatever
// the system's code page, into the host's record.
void FillPluginInfo(char* record);

}  // namespace kelvane
