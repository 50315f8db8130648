/*
 * Draws the stage display's marks with GDI inside a 16 x 16 square whose corner is at (left, top).
 */
#include "plugin/window/stage_marks.h"

#include "common/unique_handle.h"
#include "plugin/gui/device_context.h"

namespace kelvane {
namespace {

void DrawTriangle(HDC dc, int left, int top) {
    // The triangle spans x 5 to 11 and y 3 to 13 and points right.
    const POINT corners[] = {{left + 5, top + 3}, {left + 11, top + 8}, {left + 5, top + 13}};
    SelectedObject pen(dc, ::GetStockObject(BLACK_PEN));
    SelectedObject brush(dc, ::GetStockObject(BLACK_BRUSH));
    ::Polygon(dc, corners, 3);
}

void DrawCheckMark(HDC dc, int left, int top) {
    const POINT stroke[] = {{left + 3, top + 8}, {left + 6, top + 11}, {left + 12, top + 4}};
    UniqueGdiObject green(::CreatePen(PS_SOLID, 3, RGB(0, 150, 0)));
    if (!green) return;  // a mark that cannot be drawn is left out rather than failing the paint
    // pen is declared after green, so it goes out of scope first, while the pen it selected still
    // exists.
    SelectedObject pen(dc, green.get());
    ::Polyline(dc, stroke, 3);
}

}  // namespace

void DrawStageMark(HDC dc, StageMark mark, int left, int top) {
    switch (mark) {
    case StageMark::Current: DrawTriangle(dc, left, top); break;
    case StageMark::Finished: DrawCheckMark(dc, left, top); break;
    case StageMark::None: break;
    }
}

}  // namespace kelvane
