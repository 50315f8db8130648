// The host's services: the "BKA_" functions that the mail client's executable exports.
#pragma once

#include <windows.h>

namespace kelvane {

class TBeckyAPI {
public:
    using EntryAddress = FARPROC;
    using GetVersionFunction = const char*(WINAPI*)();
    using CommandCallback = void(WINAPI*)(HWND window, int commandId);
    using RegisterCommandFunction = int(WINAPI*)(const char* statusText, int menuType, CommandCallback callback);

    TBeckyAPI() = default;  // unbound: no module, every entry empty
    virtual ~TBeckyAPI() = default;
    TBeckyAPI(const TBeckyAPI&) = delete;
    TBeckyAPI& operator=(const TBeckyAPI&) = delete;

    // Binds to the executable of the process; false, with nothing held, when a required
    // export is missing or the host is too new to lack "BKA_SetStatus". A bound object
    // returns true at once. Throws when the host's version text cannot be read.
    bool InitAPI();
    bool IsBound() const noexcept { return m_hInstBecky != nullptr; }

    // The calls the plug-in makes; the host must be bound.
    const char* CallGetVersion() const;
    int CallRegisterCommand(const char* statusText, int menuType, CommandCallback callback) const;

    // The host's entry addresses, in the host's own order; only GetVersion and
    // RegisterCommand are ever called.
    EntryAddress GetVersion = nullptr, Command = nullptr, GetWindowHandles = nullptr, RegisterCommand = nullptr,
                 RegisterUICallback = nullptr, GetDataFolder = nullptr, GetTempFolder = nullptr, GetTempFileName = nullptr,
                 GetCurrentMailBox = nullptr, SetCurrentMailBox = nullptr, GetCurrentFolder = nullptr, SetCurrentFolder = nullptr,
                 GetFolderDisplayName = nullptr, SetMessageText = nullptr, GetCurrentMail = nullptr, SetCurrentMail = nullptr,
                 GetNextMail = nullptr, SetSel = nullptr, AppendMessage = nullptr, MoveSelectedMessages = nullptr,
                 GetStatus = nullptr, SetStatus = nullptr, ComposeMail = nullptr, GetCharSet = nullptr, GetSource = nullptr,
                 SetSource = nullptr, GetHeader = nullptr, GetText = nullptr, SetText = nullptr, GetSpecifiedHeader = nullptr,
                 SetSpecifiedHeader = nullptr, CompGetCharSet = nullptr, CompGetSource = nullptr, CompSetSource = nullptr,
                 CompGetHeader = nullptr, CompGetSpecifiedHeader = nullptr, CompSetSpecifiedHeader = nullptr,
                 CompGetText = nullptr, CompSetText = nullptr, CompAttachFile = nullptr, Alloc = nullptr, ReAlloc = nullptr,
                 Free = nullptr, ISO_2022_JP = nullptr, ISO_2022_KR = nullptr, HZ_GB2312 = nullptr, ISO_8859_2 = nullptr,
                 EUC_JP = nullptr, UTF_7 = nullptr, UTF_8 = nullptr, B64Convert = nullptr, QPConvert = nullptr,
                 MIMEHeader = nullptr, SerializeRcpts = nullptr, Connect = nullptr;

protected:
    // The host executable's module, full width: a 64-bit host may be mapped above 4 GiB.
    // Null while not bound; never freed, the process owns it.
    HMODULE m_hInstBecky = nullptr;

private:
    bool BindRequiredEntries();
};

}  // namespace kelvane
