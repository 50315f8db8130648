// The host's side of the plug-in interface: the "BKA_" functions that this executable exports,
// the version text it reports and the commands that plug-ins register.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelvane::standin {

using CommandCallback = void(WINAPI*)(HWND window, int commandId);

struct RegisteredCommand {
    int id;
    int menuType;
    std::string statusText;  // as the plug-in passed it, Shift-JIS bytes
    CommandCallback callback;
};

// The text BKA_GetVersion hands out; set before a plug-in is loaded.
void SetHostVersionText(std::string text);

const std::vector<RegisteredCommand>& RegisteredCommands();

// Called for every registration, after it has been recorded.
void SetRegistrationObserver(void (*observer)(const RegisteredCommand& command));

}  // namespace kelvane::standin
