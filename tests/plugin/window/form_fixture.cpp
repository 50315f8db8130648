/*
 * Gives the window tests a message pump that drains this thread's queue, a reader of window text,
 * and a fixture that builds a fresh window object over its own empty folder for each test. SetUp
 * clears that folder and sets this executable as the plug-in module, then calls Restart to
 * construct the window; TearDown destroys the window before removing the folder.
 */
#include "tests/plugin/window/form_fixture.h"

#include <cstring>

#include "plugin/gui/plugin_module.h"
#include "plugin/gui/visual_styles.h"

namespace kelvane::testing {

void PumpMessages() {
    // Posting a message of our own and waiting for it makes sure everything queued before it
    // has been handled.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP + 77, 0, 0);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Only the marker message, which has no window, ends the wait; everything queued ahead of
        // it is dispatched. A WM_QUIT (GetMessage returns 0) or an error (GetMessage returns -1)
        // also ends the loop.
        if (message.hwnd == nullptr && message.message == WM_APP + 77) break;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // Messages posted while the earlier ones were being handled are drained as well, without
    // waiting.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::wstring WindowText(HWND window) {
    // One extra character makes room for the terminator. GetWindowTextW returns the count it
    // actually copied, which can be shorter than the reported length, so the resize trims to the
    // real text.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void FormTest::SetUp() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets a folder named after its suite and test, and the folder is emptied first in
    // case an earlier run left files in it.
    appFolder = std::filesystem::temp_directory_path() / L"kelvane-window-tests" /
                (std::wstring(test->test_suite_name(), test->test_suite_name() + std::strlen(test->test_suite_name())) + L"-" +
                 std::wstring(test->name(), test->name() + std::strlen(test->name())));
    std::filesystem::remove_all(appFolder);
    std::filesystem::create_directories(appFolder);
    SetPluginModule(::GetModuleHandleW(nullptr));
    Restart();
}

void FormTest::Restart() {
    // The old object is destroyed before the new one is made, so its window and classes are gone
    // before the new window creates its own.
    form.reset();
    form = std::make_unique<TForm1>(::GetModuleHandleW(nullptr));
    // A trailing backslash is added because appFolder is kept without one.
    const std::wstring folder = appFolder.wstring() + L"\\";
    form->SetWorkingFolders(folder, folder);
}

void FormTest::TearDown() {
    form.reset();
    std::error_code ignored;
    std::filesystem::remove_all(appFolder, ignored);
}

}  // namespace kelvane::testing
