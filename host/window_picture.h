// A PNG of what the screen shows of a window, frame included, for a person to look at: the
// stand-in host's picture of each stage and the window tests' screenshots.
#pragma once

#include <windows.h>

#include <string>

namespace kelvane {

// The window is repainted first. False when the picture cannot be taken or saved.
bool SaveWindowPicture(HWND window, const std::wstring& path);

}  // namespace kelvane
