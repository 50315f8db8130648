// Answers a modal dialog of this process from a second thread, as a user would: waits until a
// dialog with the caption is visible, reads what it shows, optionally ticks its check box, then
// presses a button by its caption or sends a key to the focused control.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace kelvane::testing {

struct SeenDialog {
    bool found = false;
    std::wstring text;                  // the message
    std::vector<std::wstring> buttons;  // push buttons, left to right
    std::wstring checkBox;              // empty: none
    bool hasIcon = false;
    bool topmost = false;
    bool closeInWindowMenu = false;
    bool centred = false;  // on the screen, within a pixel
};

struct DialogAction {
    bool tickCheckBox = false;
    std::wstring button;  // the caption of the button to press, or
    UINT key = 0;         // a key for the focused control (VK_RETURN, VK_ESCAPE)
};

// A visible dialog of this process with the caption, or null. Other test programs of the same run
// may show dialogs with the same caption: every match is looked at, not only the first.
HWND OwnVisibleDialog(const std::wstring& caption);

class DialogAnswerer {
public:
    DialogAnswerer(std::wstring caption, DialogAction action);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // Waits for the answering thread to finish.
    const SeenDialog& Seen();

private:
    void Answer();

    std::wstring caption_;
    DialogAction action_;
    SeenDialog seen_;
    std::thread thread_;
};

}  // namespace kelvane::testing
