/*
 * Binds the host's exported API functions into TBeckyAPI's fields. InitAPI looks them up in the
 * process's main module, filling each required field from kRequiredEntries, then the optional
 * BKA_SetStatus. A missing SetStatus is refused when HostRequiresSetStatus says the version text
 * needs it. A successful bind is kept in m_hInstBecky, so later calls return at once, and a
 * failure clears it so a later call tries again. The Call helpers cast stored addresses to their
 * function types.
 */
#include "plugin/entry/becky_api.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/code_page_text.h"
#include "plugin/entry/host_version_gate.h"

namespace kelvane {
namespace {

// Pairs an export name with the member it fills, so one loop binds the whole table.
struct RequiredEntry {
    const char* exportName;
    TBeckyAPI::EntryAddress TBeckyAPI::*field;
};

// Every export but "BKA_SetStatus", which older hosts lack, in the host's order.
constexpr RequiredEntry kRequiredEntries[] = {
    {"BKA_GetVersion", &TBeckyAPI::GetVersion},
    {"BKA_Command", &TBeckyAPI::Command},
    {"BKA_GetWindowHandles", &TBeckyAPI::GetWindowHandles},
    {"BKA_RegisterCommand", &TBeckyAPI::RegisterCommand},
    {"BKA_RegisterUICallback", &TBeckyAPI::RegisterUICallback},
    {"BKA_GetDataFolder", &TBeckyAPI::GetDataFolder},
    {"BKA_GetTempFolder", &TBeckyAPI::GetTempFolder},
    {"BKA_GetTempFileName", &TBeckyAPI::GetTempFileName},
    {"BKA_GetCurrentMailBox", &TBeckyAPI::GetCurrentMailBox},
    {"BKA_SetCurrentMailBox", &TBeckyAPI::SetCurrentMailBox},
    {"BKA_GetCurrentFolder", &TBeckyAPI::GetCurrentFolder},
    {"BKA_SetCurrentFolder", &TBeckyAPI::SetCurrentFolder},
    {"BKA_GetFolderDisplayName", &TBeckyAPI::GetFolderDisplayName},
    {"BKA_SetMessageText", &TBeckyAPI::SetMessageText},
    {"BKA_GetCurrentMail", &TBeckyAPI::GetCurrentMail},
    {"BKA_SetCurrentMail", &TBeckyAPI::SetCurrentMail},
    {"BKA_GetNextMail", &TBeckyAPI::GetNextMail},
    {"BKA_SetSel", &TBeckyAPI::SetSel},
    {"BKA_AppendMessage", &TBeckyAPI::AppendMessage},
    {"BKA_MoveSelectedMessages", &TBeckyAPI::MoveSelectedMessages},
    {"BKA_GetStatus", &TBeckyAPI::GetStatus},
    {"BKA_ComposeMail", &TBeckyAPI::ComposeMail},
    {"BKA_GetCharSet", &TBeckyAPI::GetCharSet},
    {"BKA_GetSource", &TBeckyAPI::GetSource},
    {"BKA_SetSource", &TBeckyAPI::SetSource},
    {"BKA_GetHeader", &TBeckyAPI::GetHeader},
    {"BKA_GetText", &TBeckyAPI::GetText},
    {"BKA_SetText", &TBeckyAPI::SetText},
    {"BKA_GetSpecifiedHeader", &TBeckyAPI::GetSpecifiedHeader},
    {"BKA_SetSpecifiedHeader", &TBeckyAPI::SetSpecifiedHeader},
    {"BKA_CompGetCharSet", &TBeckyAPI::CompGetCharSet},
    {"BKA_CompGetSource", &TBeckyAPI::CompGetSource},
    {"BKA_CompSetSource", &TBeckyAPI::CompSetSource},
    {"BKA_CompGetHeader", &TBeckyAPI::CompGetHeader},
    {"BKA_CompGetSpecifiedHeader", &TBeckyAPI::CompGetSpecifiedHeader},
    {"BKA_CompSetSpecifiedHeader", &TBeckyAPI::CompSetSpecifiedHeader},
    {"BKA_CompGetText", &TBeckyAPI::CompGetText},
    {"BKA_CompSetText", &TBeckyAPI::CompSetText},
    {"BKA_CompAttachFile", &TBeckyAPI::CompAttachFile},
    {"BKA_Alloc", &TBeckyAPI::Alloc},
    {"BKA_ReAlloc", &TBeckyAPI::ReAlloc},
    {"BKA_Free", &TBeckyAPI::Free},
    {"BKA_ISO_2022_JP", &TBeckyAPI::ISO_2022_JP},
    {"BKA_ISO_2022_KR", &TBeckyAPI::ISO_2022_KR},
    {"BKA_HZ_GB2312", &TBeckyAPI::HZ_GB2312},
    {"BKA_ISO_8859_2", &TBeckyAPI::ISO_8859_2},
    {"BKA_EUC_JP", &TBeckyAPI::EUC_JP},
    {"BKA_UTF_7", &TBeckyAPI::UTF_7},
    {"BKA_UTF_8", &TBeckyAPI::UTF_8},
    {"BKA_B64Convert", &TBeckyAPI::B64Convert},
    {"BKA_QPConvert", &TBeckyAPI::QPConvert},
    {"BKA_MIMEHeader", &TBeckyAPI::MIMEHeader},
    {"BKA_SerializeRcpts", &TBeckyAPI::SerializeRcpts},
    {"BKA_Connect", &TBeckyAPI::Connect},
};
// Fixes the table at 54 entries, so any change to the table must also change this count.
static_assert(std::size(kRequiredEntries) == 54);

// Handles below this value are error codes of the old loader, not modules.
constexpr std::uintptr_t kLowestModuleHandle = 32;

}  // namespace

bool TBeckyAPI::InitAPI() {
    if (m_hInstBecky) return true;
    // A null module name gives the executable the plug-in runs in, which is where the exports are
    // looked up.
    m_hInstBecky = ::GetModuleHandleW(nullptr);
    // On failure, the fields bound so far keep their addresses; only the handle is cleared.
    if (reinterpret_cast<std::uintptr_t>(m_hInstBecky) < kLowestModuleHandle || !BindRequiredEntries()) {
        m_hInstBecky = nullptr;
        return false;
    }
    // Looked up on its own because older hosts lack it; a null here is not yet a failure.
    SetStatus = ::GetProcAddress(m_hInstBecky, "BKA_SetStatus");

    const std::string_view version = CallGetVersion();
    // The version is read only after every required entry is bound, and CallGetVersion's exception
    // on a null text escapes InitAPI. HostRequiresSetStatus gets the text's length and its
    // ANSI-code-page wide form.
    if (!SetStatus && HostRequiresSetStatus(version.size(), ToWide(version, CP_ACP))) {
        m_hInstBecky = nullptr;
        return false;
    }
    return true;
}

bool TBeckyAPI::BindRequiredEntries() {
    for (const RequiredEntry& entry : kRequiredEntries) {
        // GetProcAddress returns null for a missing export, which stops the loop at that entry.
        this->*entry.field = ::GetProcAddress(m_hInstBecky, entry.exportName);
        if (!(this->*entry.field)) return false;
    }
    return true;
}

const char* TBeckyAPI::CallGetVersion() const {
    // GetVersion holds an untyped address, so it is cast to GetVersionFunction before the call.
    const char* version = reinterpret_cast<GetVersionFunction>(GetVersion)();
    if (!version) throw std::runtime_error("the host gave no version text");
    return version;
}

int TBeckyAPI::CallRegisterCommand(const char* statusText, int menuType, CommandCallback callback) const {
    // The stored address is called as a RegisterCommandFunction, with the arguments passed
    // straight through.
    return reinterpret_cast<RegisterCommandFunction>(RegisterCommand)(statusText, menuType, callback);
}

}  // namespace kelvane
