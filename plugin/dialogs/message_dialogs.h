// The plug-in's modal message dialogs: the plain OK dialog, the error dialog and the
// confirmation prompt with its don't-show-again check box. All three are one dialog window of
// our own: a dialog border, the icon (if any) left of the message, an optional check box under
// the message and a row of buttons at the bottom, centred on the screen and on top of all
// windows. Its window menu has no Close item: only the buttons close it (Esc presses the
// cancel button, Enter the default button).
//
// For programs that answer the dialogs (tests, the demo): the window has the dialog class
// "#32770" and the caption of its type; the message is a static control, the check box a
// BS_AUTOCHECKBOX button, and the buttons are push buttons captioned as given.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The plain dialog's caption: the plug-in's title.
inline constexpr std::wstring_view kPlainDialogCaption = L"Kelvane";
inline constexpr std::wstring_view kErrorDialogCaption = L"エラー";
inline constexpr std::wstring_view kConfirmationDialogCaption = L"確認";

enum class DialogType {
    Plain,         // no icon, the plug-in's title as caption
    Error,         // the system's error icon, "エラー"
    Confirmation,  // the system's question icon, "確認"
};

struct DialogButton {
    std::wstring caption;
    int result;  // as the system's message boxes answer: IDOK, IDYES, IDNO
};

inline const DialogButton kOkButton{L"OK", IDOK};
inline const DialogButton kYesButton{L"はい(&Y)", IDYES};
inline const DialogButton kNoButton{L"いいえ(&N)", IDNO};

struct MessageDialogRequest {
    DialogType type = DialogType::Plain;
    std::wstring text;
    std::vector<DialogButton> buttons;
    int defaultResult = 0;         // the button Enter presses; 0: the first one
    int cancelResult = 0;          // the button Esc presses; 0: Esc does nothing
    std::wstring checkBoxCaption;  // empty: no check box
};

struct MessageDialogAnswer {
    int result = 0;        // the result of the button that closed the dialog
    bool checked = false;  // the check box's tick when it closed
};

// Runs the dialog modally, owned by the calling thread's active window (disabled meanwhile).
// Raises a Win32Error when the dialog cannot be created.
MessageDialogAnswer ShowMessageDialog(const MessageDialogRequest& request);

// The plain dialog with one "OK" button; returns IDOK.
int ShowPlainMessage(std::wstring_view text);

// The error dialog with one "OK" button.
void ShowErrorMessage(std::wstring_view text);

}  // namespace kelvane
