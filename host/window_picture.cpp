/*
 * Copies the screen area of a window into a bitmap and writes it as a PNG through GDI+, and tells
 * whether a window still has painting pending. SaveWindowPicture reads from the screen device
 * context, so it captures whatever lies on screen within the window's rectangle, frame and any
 * covering window included. GdiplusSession starts GDI+ only around the single encode.
 * HasNothingLeftToPaint asks the window, then each visible descendant, whether it has an update
 * region, and stops at the first that does.
 */
#include "host/window_picture.h"

#include <objidl.h>  // GDI+ needs what the lean Windows header leaves out
#include <gdiplus.h>

#include "common/unique_handle.h"

namespace kelvane {
namespace {

// The PNG encoder of GDI+, whose class id is fixed.
constexpr CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Shutdown runs only when startup succeeded. Copying is deleted so that the token is shut down at
// most once.
class GdiplusSession {
public:
    GdiplusSession() {
        const Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (ok_) Gdiplus::GdiplusShutdown(token_);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return ok_; }

private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

BOOL CALLBACK FindUnpaintedControl(HWND control, LPARAM found) {
    // A null rectangle makes GetUpdateRect only report whether an update region exists. Hidden
    // controls are skipped.
    if (!::IsWindowVisible(control) || !::GetUpdateRect(control, nullptr, FALSE)) return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    // Returning FALSE stops the enumeration at the first control still waiting to paint.
    return FALSE;
}

}  // namespace

bool HasNothingLeftToPaint(HWND window) {
    // A hidden window, or one with its own pending update, answers false before its children are
    // looked at.
    if (!::IsWindowVisible(window) || ::GetUpdateRect(window, nullptr, FALSE)) return false;
    bool unpainted = false;
    ::EnumChildWindows(window, FindUnpaintedControl, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

bool SaveWindowPicture(HWND window, const std::wstring& path) {
    RECT frame;
    if (!::GetWindowRect(window, &frame)) return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    const UniqueScreenDc screen(::GetDC(nullptr));
    const UniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
    const UniqueGdiObject picture(::CreateCompatibleBitmap(screen.get(), width, height));
    // All three are created before this single check covers them.
    if (!screen || !memory || !picture) return false;
    const HGDIOBJ previous = ::SelectObject(memory.get(), picture.get());
    const bool copied = ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), frame.left, frame.top, SRCCOPY);
    ::SelectObject(memory.get(), previous);
    if (!copied) return false;

    // GDI+ is started only once the copy has succeeded, and it ends when the session goes out of
    // scope after the save.
    const GdiplusSession gdiplus;
    if (!gdiplus.ok()) return false;
    Gdiplus::Bitmap bitmap(static_cast<HBITMAP>(picture.get()), nullptr);
    return bitmap.Save(path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

}  // namespace kelvane
