// The real dialogs on the Wine desktop, answered from a second thread.
#include "plugin/dialogs/message_dialogs.h"

#include <gtest/gtest.h>

#include "plugin/dialogs/dsa_dialogs.h"
#include "tests/plugin/dialogs/dialog_answerer.h"

namespace kelvane {
namespace {

using testing::DialogAction;
using testing::DialogAnswerer;

// Each answerer is created before the show call, which blocks until the dialog closes. Its thread
// presses OK, and Seen joins it before the checks. Only the error dialog has an icon; both dialogs
// are expected to be topmost, centred and without Close in the window menu.
TEST(MessageDialogs, PlainAndErrorDialogsShowTheTextWithOneOkButton) {
    const struct {
        void (*show)(std::wstring_view);
        std::wstring_view caption;
        bool icon;
    } cases[] = {
        {[](std::wstring_view text) { EXPECT_EQ(ShowPlainMessage(text), IDOK); }, kPlainDialogCaption, false},
        {[](std::wstring_view text) { ShowErrorMessage(text); }, kErrorDialogCaption, true},
    };
    for (const auto& c : cases) {
        DialogAnswerer answerer(std::wstring(c.caption), DialogAction{false, L"OK"});
        // The path and the message are one text joined by CRLF, and the dialog must show it
        // unchanged.
        c.show(L"C:\\Kelvane\\b2.exe\r\nファイルが開けませんでした。");
        const auto& seen = answerer.Seen();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.text, L"C:\\Kelvane\\b2.exe\r\nファイルが開けませんでした。");
        EXPECT_EQ(seen.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_EQ(seen.checkBox, L"");
        EXPECT_EQ(seen.hasIcon, c.icon);
        EXPECT_TRUE(seen.topmost);
        EXPECT_TRUE(seen.centred);
        EXPECT_FALSE(seen.closeInWindowMenu);
    }
}

// With no button named, the answerer sends the key to the focused control. Return must give IDYES,
// the request's fourth field, and Escape must give IDNO, the fifth.
TEST(MessageDialogs, KeysPressTheDefaultAndTheCancelButton) {
    const struct {
        UINT key;
        int result;
    } cases[] = {{VK_RETURN, IDYES}, {VK_ESCAPE, IDNO}};
    for (const auto& c : cases) {
        DialogAnswerer answerer(std::wstring(kConfirmationDialogCaption), DialogAction{false, L"", c.key});
        const MessageDialogAnswer answer = ShowMessageDialog(
            {DialogType::Confirmation, L"インストールを行いますか？", {kYesButton, kNoButton}, IDYES, IDNO, {}});
        EXPECT_TRUE(answerer.Seen().found);
        EXPECT_EQ(answer.result, c.result) << c.key;
    }
}

// Uses the real dialog through a registry under its own key, which is deleted before and after the
// test. The answerer ticks the check box before pressing No, so the registry stores the answer.
TEST(MessageDialogs, TheConfirmationPromptStoresATickedAnswer) {
    constexpr wchar_t kStore[] = L"Software\\KelvaneTests\\Prompt";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kStore);
    DsaDialogRegistry registry;  // the real dialog
    registry.RegisterCheckMarkText(kConfirmCheckMarkKind, std::wstring(kConfirmCheckMarkText));
    registry.RegisterDialog(kConfirmDialogId, L"Confirm", L"", {HKEY_CURRENT_USER, kStore}, kConfirmCheckMarkKind);
    const MessageDialogRequest request{
        DialogType::Confirmation, L"インストールを行いますか？", {kYesButton, kNoButton}, IDYES, IDNO, {}};
    {
        // The button is found by its full caption, mnemonic included.
        DialogAnswerer answerer(std::wstring(kConfirmationDialogCaption), DialogAction{true, L"いいえ(&N)"});
        EXPECT_EQ(registry.ShowDialog(kConfirmDialogId, request), IDNO);
        const auto& seen = answerer.Seen();
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.text, L"インストールを行いますか？");
        EXPECT_EQ(seen.checkBox, L"今後このVerでは通知しない.");
        EXPECT_EQ(seen.buttons, (std::vector<std::wstring>{L"はい(&Y)", L"いいえ(&N)"}));
        EXPECT_TRUE(seen.hasIcon);
    }
    // The ticked No is read back from the registry as set, with IDNO as the stored result.
    const DsaState stored = registry.GetState(kConfirmDialogId);
    EXPECT_TRUE(stored.dontShow);
    EXPECT_EQ(stored.lastResult, IDNO);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kStore);
}

}  // namespace
}  // namespace kelvane
