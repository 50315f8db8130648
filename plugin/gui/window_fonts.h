// The fonts of the plug-in's window and dialogs, named as on the users' Japanese systems, and the
// measure of a text in them.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/unique_handle.h"

namespace kelvane {

inline constexpr const wchar_t* kWindowFontFace = L"ＭＳ Ｐゴシック";
inline constexpr const wchar_t* kStageFontFace = L"ＭＳ ゴシック";
inline constexpr int kWindowFontPixels = 12;

// A Shift-JIS font whose characters are pixelHeight pixels high. Throws Win32Error on failure.
UniqueGdiObject CreatePixelFont(const wchar_t* face, int pixelHeight, bool bold = false);

// The size of a one-line text in the font selected into the DC.
SIZE TextExtent(HDC dc, std::wstring_view text);

// The same in a window's DC with the font selected for it.
SIZE TextExtent(HWND window, HFONT font, std::wstring_view text);

}  // namespace kelvane
