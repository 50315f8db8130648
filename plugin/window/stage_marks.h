// The two 16 x 16 marks of the stage display, drawn with GDI: a black triangle pointing right
// for the current stage and a green check mark for a finished one.
#pragma once

#include <windows.h>

#include "plugin/check/stage_lines.h"

namespace kelvane {

inline constexpr int kStageMarkSize = 16;

// Draws mark at (left, top) in a 16 x 16 square; StageMark::None draws nothing.
void DrawStageMark(HDC dc, StageMark mark, int left, int top);

}  // namespace kelvane
