#include "plugin/gui/visual_styles.h"
#include "plugin/gui/plugin_module.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "common/unique_handle.h"

namespace kelvane {
namespace {

// Only the buttons of common controls 6 know their ideal size.
bool ButtonIsCommonControls6() {
    const UniqueWindow button(
        ::CreateWindowExW(0, L"BUTTON", L"OK", WS_POPUP, 0, 0, 80, 24, nullptr, nullptr, PluginModule(), nullptr));
    SIZE ideal{};
    return button && ::SendMessageW(button.get(), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != FALSE;
}

// This test program carries the plug-in's isolation manifest as resource 2, as the library does.
TEST(VisualStyles, ControlsMadeInsideTheScopeHaveTheCommonControls6Look) {
    SetPluginModule(::GetModuleHandleW(nullptr));
    EXPECT_FALSE(ButtonIsCommonControls6());
    {
        CommonControlsScope scope;
        EXPECT_TRUE(ButtonIsCommonControls6());
    }
    EXPECT_FALSE(ButtonIsCommonControls6());

    ReleaseCommonControlsContext();  // as at unload; a later scope makes the context again
    CommonControlsScope again;
    EXPECT_TRUE(ButtonIsCommonControls6());
}

}  // namespace
}  // namespace kelvane
