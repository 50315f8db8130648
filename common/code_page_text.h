// UTF-16 inside, bytes in a named code page only at the edges: Shift-JIS for the host,
// the system's ANSI code page for the console and the module path.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvane {

inline constexpr UINT kShiftJisCodePage = 932;

// Bytes of the given code page (CP_ACP for the system's) as UTF-16.
std::wstring ToWide(std::string_view bytes, UINT codePage);

// UTF-16 as bytes of the given code page; unrepresentable characters become the code page's
// default character.
std::string ToCodePage(std::wstring_view text, UINT codePage);

}  // namespace kelvane
