// The don't-show-again facility: message dialogs with a check box whose tick, together with
// the answer given with it, is kept per dialog in the current user's registry; once ticked,
// the dialog is not shown again and its stored answer is returned at once.
//
// Registrations (check-mark texts by kind, dialogs by id and name) live in memory for the life
// of the library; only the state of each dialog is stored, under root\key\<dialog name>:
// "DSA_State" (REG_DWORD 1 or 0), "LastResult" (REG_DWORD, the answer given with a tick) and
// an empty default value written when the key is created.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "plugin/dialogs/message_dialogs.h"

namespace kelvane {

// The install prompt's dialog, registered by RegisterConfirmationDialog.
inline constexpr int kConfirmDialogId = 4;
inline constexpr std::wstring_view kConfirmDialogName = L"Confirm";
inline constexpr std::wstring_view kConfirmDialogDescription = L"MessageDlg confirmation";
inline constexpr int kConfirmCheckMarkKind = 25;
inline constexpr std::wstring_view kConfirmCheckMarkText = L"今後このVerでは通知しない";
inline constexpr std::wstring_view kDsaStoreKey = L"Software\\B2\\Kelvane";

// The facility's own check-mark texts, registered with the first dialog.
inline constexpr int kDontShowAgainKind = 0;  // "Do not show this dialog again", the fallback
inline constexpr int kDontAskAgainKind = 1;
inline constexpr int kDontWarnAgainKind = 2;

struct DsaRegistryStorage {
    HKEY root = HKEY_CURRENT_USER;
    std::wstring key;
};

struct DsaState {
    bool dontShow = false;
    int lastResult = 0;  // 0 unless dontShow
};

// Shows a dialog; the facility's tests replace the real one.
using DialogRunner = std::function<MessageDialogAnswer(const MessageDialogRequest&)>;

// Registrations and the operations on them. Failures are DisplayableErrors with the facility's
// own (English) messages, e.g. "DSA dialog 4 does not exist".
class DsaDialogRegistry {
public:
    explicit DsaDialogRegistry(DialogRunner runner = ShowMessageDialog);

    // "CheckMarkText ID %d already registered" when the kind has a text already.
    void RegisterCheckMarkText(int kind, std::wstring text);
    bool HasCheckMarkText(int kind, std::wstring_view text) const;

    // The same id with the same name again is accepted without change; otherwise an id or a
    // name that is taken raises an error.
    void RegisterDialog(int id, std::wstring name, std::wstring description, DsaRegistryStorage storage, int checkMarkKind);

    // Never fails on the registry's side: a missing key or value, or any error, gives
    // false and 0. A REG_SZ/REG_EXPAND_SZ decimal integer is read as well as REG_DWORD.
    DsaState GetState(int id) const;

    // Creates the key (with an empty default value) when missing; "LastResult" is written only
    // with a true flag. Raises "Unable to create key %s" or
    // "Unable to open key "HKEY_CURRENT_USER\%s" for write".
    void SetState(int id, bool dontShow, int lastResult) const;

    // Returns the stored answer at once when the flag is set; otherwise shows the dialog with
    // the check box (unticked), stores the answer when the box was ticked, and returns it.
    int ShowDialog(int id, MessageDialogRequest request) const;

    // The check box's caption: the dialog's check-mark text (kind 0's without one) and ".".
    std::wstring CheckBoxCaption(int id) const;

private:
    struct Registration {
        std::wstring name;
        std::wstring description;
        DsaRegistryStorage storage;
        int checkMarkKind;
    };
    const Registration& Find(int id) const;

    DialogRunner runner_;
    std::map<int, std::wstring> checkMarkTexts_;
    std::map<int, Registration> dialogs_;
};

// The library's one registry, used by the window and the check.
DsaDialogRegistry& DsaDialogs();

// The window creation's part: the check-mark text of kind 25 and dialog 4 "Confirm" stored
// under HKEY_CURRENT_USER\storeKey (kDsaStoreKey in the delivered library). A window created
// again in the same library finds them registered already and leaves them as they are.
void RegisterConfirmationDialog(std::wstring_view storeKey = kDsaStoreKey);

}  // namespace kelvane
