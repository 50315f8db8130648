// The windows that plug-ins open on the host's thread, as the tests and the demo see them:
// reported control by control, answered when they are dialogs, saved as pictures.
#pragma once

#include <windows.h>

#include <string>

namespace kelvane::standin {

// Reports every top-level window of this thread but the host's own, then each of its controls
// with id, class, own visibility, enabled state, tick (check boxes) and content: the text, a
// progress bar's "position/maximum", the stage display's lines as "bold:current,plain:none,...".
void ReportThreadWindows(HWND hostWindow);

// The visible top-level window of this thread with the caption; dialogs (class "#32770") only
// or anything but dialogs. Null when there is none.
HWND FindThreadWindow(const std::wstring& caption, bool dialog);

// The visible top-level window of this thread with the caption, a window before a dialog.
HWND FindAnyThreadWindow(const std::wstring& caption);

// Reports the dialog's texts, ticks its check box if asked, then presses the button captioned
// buttonCaption. False when the dialog has no such button.
bool AnswerDialog(HWND dialog, const std::wstring& buttonCaption, bool tickCheckBox);

}  // namespace kelvane::standin
