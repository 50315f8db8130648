/*
 * Captures what the screen shows of a window and writes it as a PNG. The window rectangle is
 * copied from the screen DC into a compatible bitmap, and the DCs are released before GDI+ is
 * started, just for the save. A failed copy or save throws runtime_error; ScreenshotFolder creates
 * the build-tree folder when it is missing.
 */
#include "tests/plugin/window/screenshot.h"

#include <windows.h>
#include <objidl.h>  // GDI+ needs what the lean Windows header leaves out
#include <gdiplus.h>

#include <stdexcept>

#include "common/unique_handle.h"

namespace kelvane::testing {
namespace {

// The image encoder of GDI+ for PNG.
constexpr CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Pairs GDI+ startup with shutdown. The constructor throws if startup fails, so the destructor
// runs only for a started session, and copying is deleted so one token is never shut down twice.
class GdiPlusSession {
public:
    GdiPlusSession() {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) {
            throw std::runtime_error("GDI+ does not start");
        }
    }
    ~GdiPlusSession() { Gdiplus::GdiplusShutdown(token_); }
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

}  // namespace

std::wstring ScreenshotFolder() {
    const std::wstring folder = KELVANE_SCREENSHOT_DIR;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void SaveWindowScreenshot(HWND window, const std::wstring& path) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // The copy is taken from the whole screen, using the window rectangle's screen coordinates, so
    // anything lying over the window ends up in the picture too.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    UniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, width, height));
    // The old bitmap is selected back before the memory DC is deleted, so the new bitmap is no
    // longer held by any DC when GDI+ reads it.
    HGDIOBJ previous = ::SelectObject(memory, bitmap.get());
    const BOOL copied = ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    // The check comes after the cleanup, so throwing here leaks no DC.
    if (!copied) throw std::runtime_error("the screen cannot be copied");

    GdiPlusSession session;
    // The picture is declared after the session, so it is destroyed before GdiplusShutdown runs,
    // while the bitmap outlives both.
    Gdiplus::Bitmap picture(static_cast<HBITMAP>(bitmap.get()), nullptr);
    if (picture.Save(path.c_str(), &kPngEncoder, nullptr) != Gdiplus::Ok) {
        throw std::runtime_error("the screenshot cannot be saved");
    }
}

}  // namespace kelvane::testing
