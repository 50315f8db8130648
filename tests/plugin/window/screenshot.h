// Saves what the screen shows of a window (frame included) as a PNG file, for a person to look at.
#pragma once

#include <windows.h>

#include <string>

namespace kelvane::testing {

// The folder for the test run's screenshots in the build tree, created when missing.
std::wstring ScreenshotFolder();

// Throws std::runtime_error when the picture cannot be taken or saved.
void SaveWindowScreenshot(HWND window, const std::wstring& path);

}  // namespace kelvane::testing
