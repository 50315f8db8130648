// A window object of the plug-in's window class, made as the plug-in makes it, with an AppPath
// folder of its own that is removed afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "plugin/window/form1.h"
#include "tests/plugin/window/form1_test_access.h"

namespace kelvane::testing {

// Handles what is queued for this thread, as the host's message loop would (GetMessage goes
// through the thread's message hooks).
void PumpMessages();

std::wstring WindowText(HWND window);

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new window object on the same AppPath, as after a restart of the host.
    void Restart();

    Form1TestAccess Look() const { return Form1TestAccess(*form); }
    // The window as a check sees it.
    CheckWindow& CheckView() const { return *form; }
    HWND Control(int id) const { return Look().Control(id); }
    void Click(int id) { ::SendMessageW(Control(id), BM_CLICK, 0, 0); }

    std::filesystem::path appFolder;  // without the trailing separator
    std::unique_ptr<TForm1> form;
};

}  // namespace kelvane::testing
