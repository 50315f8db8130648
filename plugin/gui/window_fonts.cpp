/*
 * Makes Shift-JIS GDI fonts sized in pixels and measures text with them. Text is measured either
 * on a given DC or on a window's DC, with the font selected only for the measurement.
 */
#include "plugin/gui/window_fonts.h"

#include "common/win32_error.h"
#include "plugin/gui/device_context.h"

namespace kelvane {

UniqueGdiObject CreatePixelFont(const wchar_t* face, int pixelHeight, bool bold) {
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;  // negative: the character height, not the cell height
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    // A face name longer than LF_FACESIZE - 1 characters is truncated, and the copy is always
    // terminated.
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    UniqueGdiObject handle(::CreateFontIndirectW(&font));
    if (!handle) throw Win32Error(L"CreateFontIndirectW");
    return handle;
}

SIZE TextExtent(HDC dc, std::wstring_view text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

SIZE TextExtent(HWND window, HFONT font, std::wstring_view text) {
    const WindowDc dc(window);
    // On return or throw, the previous object is selected back before the DC is released, the
    // reverse of construction.
    const SelectedObject selected(dc.get(), font);
    return TextExtent(dc.get(), text);
}

}  // namespace kelvane
