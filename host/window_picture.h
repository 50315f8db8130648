// A PNG of what the screen shows of a window, frame included, for a person to look at: the
// stand-in host's picture of each stage and the window tests' screenshots.
#pragma once

#include <windows.h>

#include <string>

namespace kelvane {

// Takes the screen as it is: a repaint asked for here would reach the screen only after the copy,
// control by control, so the caller lets the window settle first. False when the picture cannot
// be taken or saved.
bool SaveWindowPicture(HWND window, const std::wstring& path);

// True when the window is visible and neither it nor any visible control of it has anything left
// to paint. What the screen shows still lags that a little.
bool HasNothingLeftToPaint(HWND window);

}  // namespace kelvane
