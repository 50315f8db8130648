#include "plugin/window/form1_controls.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Whoever reports the window's state names the controls by their ids.
TEST(Form1Controls, EveryIdHasItsControlsName) {
    EXPECT_STREQ(form1::ControlName(form1::GroupBox1), L"GroupBox1");
    EXPECT_STREQ(form1::ControlName(form1::JvInstallLabel1), L"JvInstallLabel1");
    EXPECT_STREQ(form1::ControlName(form1::Button2), L"Button2");
    EXPECT_STREQ(form1::ControlName(form1::Button3), L"Button3");
    EXPECT_EQ(form1::ControlName(form1::GroupBox1 - 1), nullptr);
    EXPECT_EQ(form1::ControlName(form1::Button3 + 1), nullptr);
}

}  // namespace
}  // namespace kelvane
