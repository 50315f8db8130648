/*
 * A custom-drawn control that keeps its four stage lines in lines_ and repaints them whenever a
 * line changes. It answers kGetStageLineLook with each line's style and mark. Painting needs
 * Create to have run, but the lines can be changed before that.
 */
#include "plugin/window/install_label.h"

#include "plugin/gui/device_context.h"
#include "plugin/gui/window_fonts.h"
#include "plugin/window/stage_marks.h"

namespace kelvane {
namespace {

constexpr int kTextLeft = 24;
constexpr int kFirstLineTop = 10;
constexpr int kLineGap = 10;
constexpr int kMarkLeft = 2;

}  // namespace

void InstallLabel::Create(HINSTANCE module, HWND parent, int id, const RECT& bounds) {
    plainFont_ = CreatePixelFont(kStageFontFace, kWindowFontPixels);
    boldFont_ = CreatePixelFont(kStageFontFace, kWindowFontPixels, true);
    CreateFor(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds, parent,
              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module);
}

void InstallLabel::SetExclusive(int line, StageStyle style, StageMark mark) {
    lines_.SetExclusive(line, style, mark);
    Redraw();
}

void InstallLabel::SetStyle(int line, StageStyle style, StageMark mark) {
    lines_.SetStyle(line, style, mark);
    Redraw();
}

// Without a window, as before Create or after destruction, a change stays in lines_ and is drawn
// on the first paint.
void InstallLabel::Redraw() const {
    if (Handle()) ::InvalidateRect(Handle(), nullptr, TRUE);
}

void InstallLabel::Paint(HDC dc) const {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    int top = kFirstLineTop;
    for (int index = 0; index < StageLines::kCount; ++index) {
        const StageLine& line = lines_[index];
        SelectedObject font(dc, line.style == StageStyle::Bold ? boldFont_.get() : plainFont_.get());
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        ::TextOutW(dc, kTextLeft, top, line.text.c_str(), static_cast<int>(line.text.size()));
        DrawStageMark(dc, line.mark, kMarkLeft, top + (metrics.tmHeight - kStageMarkSize) / 2);
        // Lines are stacked by the height of the font just selected plus a 10-pixel gap.
        top += metrics.tmHeight + kLineGap;
    }
}

LRESULT InstallLabel::LineLook(WPARAM line) const {
    if (line >= static_cast<WPARAM>(StageLines::kCount)) return -1;
    const StageLine& look = lines_[static_cast<int>(line)];
    // For a bold line with the finished mark, the result is 1 | (2 << 8), that is 513.
    return (look.style == StageStyle::Bold ? 1 : 0) | ((static_cast<int>(look.mark) + 1) << 8);
}

LRESULT InstallLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(Handle(), &paint);
        Paint(dc);
        ::EndPaint(Handle(), &paint);
        return 0;
    }
    case kGetStageLineLook: return LineLook(wParam);
    default: return DefaultHandling(message, wParam, lParam);
    }
}

}  // namespace kelvane
