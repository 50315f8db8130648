// Every export of the real host's plug-in interface, by name. Plug-ins call only
// BKA_GetVersion and BKA_RegisterCommand; the others exist so that a plug-in can bind them.
// Build variants leave out BKA_SetStatus or BKA_Connect (an export table is fixed at link
// time), so that plug-ins can be shown a host without them.
#include "host/host_exports.h"

#include <utility>

namespace kelvane::standin {
namespace {

// Ids are handed out consecutively from this number in registration order.
constexpr int kFirstCommandId = 40001;

// BKA_GetVersion hands out a pointer into this string, so that pointer stays valid only until the
// next SetHostVersionText.
std::string hostVersionText = "2.00.00";
// Kept in registration order; references to its elements can dangle once a later push_back
// reallocates.
std::vector<RegisteredCommand> registeredCommands;
// While null, no one is told of registrations.
void (*registrationObserver)(const RegisteredCommand& command) = nullptr;

}  // namespace

void SetHostVersionText(std::string text) { hostVersionText = std::move(text); }

const std::vector<RegisteredCommand>& RegisteredCommands() { return registeredCommands; }

// Passing null turns the notification off again.
void SetRegistrationObserver(void (*observer)(const RegisteredCommand& command)) { registrationObserver = observer; }

}  // namespace kelvane::standin

using namespace kelvane::standin;

extern "C" {

// C linkage and WINAPI let a plug-in bind the export by its plain name.
__declspec(dllexport) const char* WINAPI BKA_GetVersion() { return hostVersionText.c_str(); }

// A null status text is recorded as empty text; the callback is stored as given.
__declspec(dllexport) int WINAPI BKA_RegisterCommand(const char* statusText, int menuType, CommandCallback callback) {
    // Example: with two commands already registered, the new command gets 40001 + 2 = 40003.
    const int id = kFirstCommandId + static_cast<int>(registeredCommands.size());
    registeredCommands.push_back({id, menuType, statusText ? statusText : "", callback});
    // The observer runs once the record is in place, so the list it can read already holds this
    // command.
    if (registrationObserver) registrationObserver(registeredCommands.back());
    return id;
}

// The services no plug-in of ours calls: present, inert.
#define STAND_IN_UNUSED_EXPORT(name) \
    __declspec(dllexport) int WINAPI BKA_##name() { return 0; }

// Each line below expands to an exported BKA_ function of that name that takes no arguments and
// returns 0.
STAND_IN_UNUSED_EXPORT(Command)
STAND_IN_UNUSED_EXPORT(GetWindowHandles)
STAND_IN_UNUSED_EXPORT(RegisterUICallback)
STAND_IN_UNUSED_EXPORT(GetDataFolder)
STAND_IN_UNUSED_EXPORT(GetTempFolder)
STAND_IN_UNUSED_EXPORT(GetTempFileName)
STAND_IN_UNUSED_EXPORT(GetCurrentMailBox)
STAND_IN_UNUSED_EXPORT(SetCurrentMailBox)
STAND_IN_UNUSED_EXPORT(GetCurrentFolder)
STAND_IN_UNUSED_EXPORT(SetCurrentFolder)
STAND_IN_UNUSED_EXPORT(GetFolderDisplayName)
STAND_IN_UNUSED_EXPORT(SetMessageText)
STAND_IN_UNUSED_EXPORT(GetCurrentMail)
STAND_IN_UNUSED_EXPORT(SetCurrentMail)
STAND_IN_UNUSED_EXPORT(GetNextMail)
STAND_IN_UNUSED_EXPORT(SetSel)
STAND_IN_UNUSED_EXPORT(AppendMessage)
STAND_IN_UNUSED_EXPORT(MoveSelectedMessages)
STAND_IN_UNUSED_EXPORT(GetStatus)
#ifndef STAND_IN_WITHOUT_SETSTATUS
STAND_IN_UNUSED_EXPORT(SetStatus)
#endif
STAND_IN_UNUSED_EXPORT(ComposeMail)
STAND_IN_UNUSED_EXPORT(GetCharSet)
STAND_IN_UNUSED_EXPORT(GetSource)
STAND_IN_UNUSED_EXPORT(SetSource)
STAND_IN_UNUSED_EXPORT(GetHeader)
STAND_IN_UNUSED_EXPORT(GetText)
STAND_IN_UNUSED_EXPORT(SetText)
STAND_IN_UNUSED_EXPORT(GetSpecifiedHeader)
STAND_IN_UNUSED_EXPORT(SetSpecifiedHeader)
STAND_IN_UNUSED_EXPORT(CompGetCharSet)
STAND_IN_UNUSED_EXPORT(CompGetSource)
STAND_IN_UNUSED_EXPORT(CompSetSource)
STAND_IN_UNUSED_EXPORT(CompGetHeader)
STAND_IN_UNUSED_EXPORT(CompGetSpecifiedHeader)
STAND_IN_UNUSED_EXPORT(CompSetSpecifiedHeader)
STAND_IN_UNUSED_EXPORT(CompGetText)
STAND_IN_UNUSED_EXPORT(CompSetText)
STAND_IN_UNUSED_EXPORT(CompAttachFile)
STAND_IN_UNUSED_EXPORT(Alloc)
STAND_IN_UNUSED_EXPORT(ReAlloc)
STAND_IN_UNUSED_EXPORT(Free)
STAND_IN_UNUSED_EXPORT(ISO_2022_JP)
STAND_IN_UNUSED_EXPORT(ISO_2022_KR)
STAND_IN_UNUSED_EXPORT(HZ_GB2312)
STAND_IN_UNUSED_EXPORT(ISO_8859_2)
STAND_IN_UNUSED_EXPORT(EUC_JP)
STAND_IN_UNUSED_EXPORT(UTF_7)
STAND_IN_UNUSED_EXPORT(UTF_8)
STAND_IN_UNUSED_EXPORT(B64Convert)
STAND_IN_UNUSED_EXPORT(QPConvert)
STAND_IN_UNUSED_EXPORT(MIMEHeader)
STAND_IN_UNUSED_EXPORT(SerializeRcpts)
#ifndef STAND_IN_WITHOUT_CONNECT
STAND_IN_UNUSED_EXPORT(Connect)
#endif

}  // extern "C"
