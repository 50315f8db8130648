// The controls of the plug-in's window: kind, position, size, caption and initial state, and
// their creation in keyboard order.
#pragma once

#include <windows.h>

#include <array>

#include "plugin/window/form1_controls.h"
#include "plugin/window/group_panel.h"
#include "plugin/window/install_label.h"

namespace kelvane {

inline constexpr int kForm1ClientWidth = 276;
inline constexpr int kForm1ClientHeight = 355;

// The window handles of the controls, by id.
class Form1ControlHandles {
public:
    HWND operator[](int id) const noexcept;
    void Set(int id, HWND control) noexcept;
    void Clear() noexcept { handles_.fill(nullptr); }

private:
    std::array<HWND, form1::kControlCount> handles_{};
};

// Creates every control on form, in keyboard order, with font; the classes of the group panel
// and the stage display must be registered. Throws Win32Error on failure.
void CreateForm1Controls(HINSTANCE module, HWND form, HFONT font, GroupPanel& group, InstallLabel& stageDisplay,
                         Form1ControlHandles& handles);

// A label as wide as its text, never narrower than laid out: the text must not be cut when
// the system's font is wider than the one the window was laid out with.
void FitLabelToText(HWND label, HFONT font, int minimumWidth);

// Moves the second control right, where needed, so that a gap stays between it and the first:
// a label that grew with its text must not run into the one beside it.
void KeepGapAfter(HWND left, HWND right, int gap);

}  // namespace kelvane
