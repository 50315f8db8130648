// The window's prompts and messages: what the check asks and tells the user, owned by the window.
#include <windows.h>

#include "plugin/dialogs/dsa_dialogs.h"
#include "plugin/dialogs/message_dialogs.h"
#include "plugin/window/form1.h"

namespace kelvane {
namespace {

// Yes and No, the question icon, on top of every window.
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_TOPMOST;
static_assert(kQuestionStyle == 0x40024);

}  // namespace

int TForm1::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    return ::MessageBoxW(ApplicationWindow(), text.c_str(), caption.c_str(), kQuestionStyle);
}

int TForm1::AskToInstall(const std::wstring& text) {
    return DsaDialogs().ShowDialog(kConfirmDialogId, {DialogType::Confirmation, text, {kYesButton, kNoButton}, IDYES, IDNO, {}});
}

void TForm1::ShowPlainDialog(std::wstring_view text) { ShowPlainMessage(text); }

void TForm1::ShowErrorDialog(std::wstring_view text) { ShowErrorMessage(text); }

}  // namespace kelvane
