// The stage display: a small custom-drawn control that lists the four stages of a check, each
// line in its own font style with an optional mark to its left.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"
#include "plugin/check/stage_lines.h"
#include "plugin/window/install_label_message.h"
#include "plugin/window/window_base.h"

namespace kelvane {

class InstallLabel final : public WindowBase {
public:
    static constexpr const wchar_t* kClassName = kInstallLabelClassName;
    InstallLabel() = default;

    // Creates the control as a visible child of parent; the class must be registered.
    void Create(HINSTANCE module, HWND parent, int id, const RECT& bounds);

    // A line number outside 0 to 3 throws std::out_of_range and changes nothing.
    void SetExclusive(int line, StageStyle style, StageMark mark);
    void SetStyle(int line, StageStyle style, StageMark mark);
    const StageLines& Lines() const noexcept { return lines_; }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc) const;
    LRESULT LineLook(WPARAM line) const;
    void Redraw() const;

    StageLines lines_;
    UniqueGdiObject plainFont_, boldFont_;
};

}  // namespace kelvane
