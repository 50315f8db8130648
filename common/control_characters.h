// Control characters in the Unicode sense (C0, DEL and C1): nothing a value handed to the shell
// or written on a command line may carry.
#pragma once

namespace kelvane {

constexpr bool IsControlCharacter(wchar_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace kelvane
