/*
 * Keeps don't-show-again registrations in memory and each dialog's state in the registry under
 * root\key\name. RegisterDialog adds a dialog by id and unique name, and the first one also seeds
 * the facility's default check-mark texts. ShowDialog reads the state through GetState; only when
 * no tick is stored does it run the injected DialogRunner with a caption from CheckBoxCaption, and
 * it stores a ticked answer through SetState. Registry read failures never throw, while failed
 * writes and unknown ids raise DisplayableErrors. DsaDialogs holds the shared registry that
 * RegisterConfirmationDialog fills.
 */
#include "plugin/dialogs/dsa_dialogs.h"

#include <optional>

#include "common/errors.h"
#include "common/integer_text.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

constexpr wchar_t kStateValue[] = L"DSA_State";
constexpr wchar_t kLastResultValue[] = L"LastResult";

// Only the four predefined roots get names; any other handle, such as an opened key, shows as the
// bare word "HKEY" in write errors.
std::wstring RootName(HKEY root) {
    if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
    if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
    if (root == HKEY_USERS) return L"HKEY_USERS";
    return L"HKEY";
}

// Queries the type and size first, then reads the data. A 4-byte REG_DWORD is taken as is, so
// 0xFFFFFFFF becomes -1, and a REG_SZ or REG_EXPAND_SZ goes through ParseInt32. Any other type or
// size, or a failed query, gives nullopt.
std::optional<int32_t> ReadInteger(HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            return std::nullopt;
        return static_cast<int32_t>(value);
    }
    // The byte size must be whole wide characters; a string value of odd byte length is refused
    // rather than read.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && size % sizeof(wchar_t) == 0) {
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The second query reports the bytes actually copied, which may be fewer than the first
        // reported. The stored terminator and any padding NULs are then stripped, so "1\0" parses
        // as 1.
        text.resize(size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return ParseInt32(std::wstring_view(text));
    }
    return std::nullopt;
}

void WriteDword(HKEY key, const wchar_t* name, DWORD value, const std::wstring& writeError) {
    if (::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) != ERROR_SUCCESS)
        throw DisplayableError(writeError);
}

// Creates the key with its empty default value when it is not there yet.
void EnsureKey(HKEY root, const std::wstring& path) {
    UniqueRegKey existing;
    // An existing key is left alone, including its default value; the handle opened here only
    // tests presence and closes at once.
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS) return;
    UniqueRegKey created;
    // Opened with KEY_SET_VALUE only, since the default value is the one thing written through
    // this handle.
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, created.put(),
                          nullptr) != ERROR_SUCCESS)
        throw DisplayableError(L"Unable to create key " + path);
    // sizeof empty counts the terminator, so the default value is written as an empty REG_SZ with
    // its one NUL; a failure of this write is ignored.
    const wchar_t empty[] = L"";
    ::RegSetValueExW(created.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof empty);
}

}  // namespace

DsaDialogRegistry::DsaDialogRegistry(DialogRunner runner) : runner_(std::move(runner)) {}

// A kind registered again throws even with the same text; callers that may register twice check
// HasCheckMarkText first.
void DsaDialogRegistry::RegisterCheckMarkText(int kind, std::wstring text) {
    if (checkMarkTexts_.contains(kind))
        throw DisplayableError(L"CheckMarkText ID " + std::to_wstring(kind) + L" already registered");
    checkMarkTexts_.emplace(kind, std::move(text));
}

// True only when the kind exists and holds exactly this text, so a kind that holds another text
// gives false.
bool DsaDialogRegistry::HasCheckMarkText(int kind, std::wstring_view text) const {
    const auto found = checkMarkTexts_.find(kind);
    return found != checkMarkTexts_.end() && found->second == text;
}

void DsaDialogRegistry::RegisterDialog(int id, std::wstring name, std::wstring description, DsaRegistryStorage storage,
                                       int checkMarkKind) {
    // A repeat of the same id and name returns early and keeps the first description, storage and
    // check-mark kind.
    if (const auto found = dialogs_.find(id); found != dialogs_.end()) {
        if (found->second.name == name) return;
        throw DisplayableError(L"DSA dialog with ID '" + std::to_wstring(id) + L"' is already assigned to another dialog name");
    }
    // A name may belong to one id only, since the name is also the registry subkey that holds the
    // state.
    for (const auto& [otherId, other] : dialogs_)
        if (other.name == name)
            throw DisplayableError(L"DSA dialog named '" + name + L"' is already assigned to another dialog ID");
    // try_emplace keeps any text already registered for kinds 0 to 2; after this,
    // RegisterCheckMarkText for those kinds throws.
    if (dialogs_.empty()) {
        checkMarkTexts_.try_emplace(kDontShowAgainKind, L"Do not show this dialog again");
        checkMarkTexts_.try_emplace(kDontAskAgainKind, L"Do not ask me again");
        checkMarkTexts_.try_emplace(kDontWarnAgainKind, L"Do not warn me again");
    }
    dialogs_.emplace(id, Registration{std::move(name), std::move(description), std::move(storage), checkMarkKind});
}

const DsaDialogRegistry::Registration& DsaDialogRegistry::Find(int id) const {
    const auto found = dialogs_.find(id);
    if (found == dialogs_.end()) throw DisplayableError(L"DSA dialog " + std::to_wstring(id) + L" does not exist");
    return found->second;
}

DsaState DsaDialogRegistry::GetState(int id) const {
    const Registration& dialog = Find(id);
    // For example, a storage key K and the name "Confirm" give the subkey K\Confirm under the
    // storage root.
    const std::wstring path = dialog.storage.key + L"\\" + dialog.name;
    UniqueRegKey key;
    // A missing or unopenable key means the dialog was never ticked, which gives false and 0.
    if (::RegOpenKeyExW(dialog.storage.root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
    DsaState state;
    // A missing or unparsable DSA_State counts as 0; any non-zero value, including the string "2",
    // sets the flag.
    state.dontShow = ReadInteger(key.get(), kStateValue).value_or(0) != 0;
    // LastResult is read only when the flag is set, so lastResult stays 0 otherwise.
    if (state.dontShow) state.lastResult = ReadInteger(key.get(), kLastResultValue).value_or(0);
    return state;
}

void DsaDialogRegistry::SetState(int id, bool dontShow, int lastResult) const {
    const Registration& dialog = Find(id);
    const std::wstring path = dialog.storage.key + L"\\" + dialog.name;
    // The key is created first, so the open below fails only for access or other errors, not for
    // absence.
    EnsureKey(dialog.storage.root, path);
    const std::wstring writeError = L"Unable to open key \"" + RootName(dialog.storage.root) + L"\\" + path + L"\" for write";
    UniqueRegKey key;
    if (::RegOpenKeyExW(dialog.storage.root, path.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        throw DisplayableError(writeError);
    // Clearing the flag leaves any earlier LastResult in place; GetState ignores it while the flag
    // is 0.
    WriteDword(key.get(), kStateValue, dontShow ? 1 : 0, writeError);
    // A negative result is stored as its two's-complement DWORD and reads back as the same value
    // through ReadInteger.
    if (dontShow) WriteDword(key.get(), kLastResultValue, static_cast<DWORD>(lastResult), writeError);
}

std::wstring DsaDialogRegistry::CheckBoxCaption(int id) const {
    const Registration& dialog = Find(id);
    // An unknown kind falls back to kind 0; when neither is registered, the caption is just ".".
    auto text = checkMarkTexts_.find(dialog.checkMarkKind);
    if (text == checkMarkTexts_.end()) text = checkMarkTexts_.find(kDontShowAgainKind);
    return (text == checkMarkTexts_.end() ? std::wstring() : text->second) + L".";
}

int DsaDialogRegistry::ShowDialog(int id, MessageDialogRequest request) const {
    // A stored tick skips the dialog entirely and returns the stored answer.
    if (const DsaState stored = GetState(id); stored.dontShow) return stored.lastResult;
    // The request is a copy, so this caption does not reach the caller. The caption is never
    // empty, so the check box always shows.
    request.checkBoxCaption = CheckBoxCaption(id);
    const MessageDialogAnswer answer = runner_(request);
    // An unticked answer is not stored, so the dialog appears again next time.
    if (answer.checked) SetState(id, true, answer.result);
    return answer.result;
}

DsaDialogRegistry& DsaDialogs() {
    // Built on first use with the default runner, ShowMessageDialog; the language makes this local
    // static's initialisation thread-safe.
    static DsaDialogRegistry registry;
    return registry;
}

void RegisterConfirmationDialog(std::wstring_view storeKey) {
    DsaDialogRegistry& dialogs = DsaDialogs();
    // Checking first lets a second window pass; a different text already held under kind 25 would
    // still make the registration throw.
    if (!dialogs.HasCheckMarkText(kConfirmCheckMarkKind, kConfirmCheckMarkText))
        dialogs.RegisterCheckMarkText(kConfirmCheckMarkKind, std::wstring(kConfirmCheckMarkText));
    // Later calls with the same id and name change nothing, so a different storeKey on a later
    // call has no effect.
    dialogs.RegisterDialog(kConfirmDialogId, std::wstring(kConfirmDialogName), std::wstring(kConfirmDialogDescription),
                           DsaRegistryStorage{HKEY_CURRENT_USER, std::wstring(storeKey)}, kConfirmCheckMarkKind);
}

}  // namespace kelvane
