/*
 * A child panel that passes its controls' commands, notifications and colour requests up to its
 * own parent, which then handles them as if the controls were its own.
 */
#include "plugin/window/group_panel.h"

namespace kelvane {

void GroupPanel::Create(HINSTANCE module, HWND parent, int id, const RECT& bounds, HFONT font) {
    // WS_EX_CONTROLPARENT lets dialog navigation step into the panel's children rather than
    // stopping at the panel.
    CreateFor(WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, bounds, parent,
              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module);
    ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

LRESULT GroupPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return ::SendMessageW(::GetParent(Handle()), message, wParam, lParam);
    default: return DefaultHandling(message, wParam, lParam);
    }
}

}  // namespace kelvane
