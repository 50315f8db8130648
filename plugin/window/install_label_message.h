// How a program outside the plug-in reads the stage display as a user sees it, kept apart from
// the control so that such a program (the stand-in host's report) needs nothing else of the window.
#pragma once

#include <windows.h>

namespace kelvane {

inline constexpr const wchar_t* kInstallLabelClassName = L"KelvaneInstallLabel";

// Asks the control how a line looks: wParam is the line; the result holds the style in its low
// byte (0 plain, 1 bold) and the mark plus one in the next (0 none, 1 current, 2 finished), or -1
// for no such line.
inline constexpr UINT kGetStageLineLook = WM_USER + 1;

}  // namespace kelvane
