// The fonts of the plug-in's window, named as on the users' Japanese systems.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"

namespace kelvane {

inline constexpr const wchar_t* kWindowFontFace = L"ＭＳ Ｐゴシック";
inline constexpr const wchar_t* kStageFontFace = L"ＭＳ ゴシック";
inline constexpr int kWindowFontPixels = 12;

// A Shift-JIS font whose characters are pixelHeight pixels high. Throws Win32Error on failure.
UniqueGdiObject CreatePixelFont(const wchar_t* face, int pixelHeight, bool bold = false);

}  // namespace kelvane
