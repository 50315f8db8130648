// The settings group: a panel that holds the settings' controls and hands their notifications to
// the window, as if they were placed on it directly.
#pragma once

#include <windows.h>

#include "plugin/window/window_base.h"

namespace kelvane {

class GroupPanel final : public WindowBase {
public:
    static constexpr const wchar_t* kClassName = L"KelvaneGroupPanel";

    GroupPanel() = default;

    // Creates the panel as a visible child of parent; the class must be registered.
    void Create(HINSTANCE module, HWND parent, int id, const RECT& bounds, HFONT font);

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace kelvane
