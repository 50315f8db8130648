// The window that owns the elevation prompt. The unelevated part runs detached, with no window,
// seconds after the user's last click: a prompt asked for without an owner opens behind
// everything, shown only as a flashing taskbar button, while the user waits before "インストール中です。".
#pragma once

#include <windows.h>

#include "common/unique_handle.h"

namespace kelvane {

// A window of the host's: the one in front when one of the host's windows (its main window, the
// plug-in's, a dialog of its) is in front as the part starts, else the host's main window. When
// the user has turned to another program, no process of ours may take the foreground from it;
// a prompt owned by the host's main window then flashes the host's own taskbar button, the one
// the user knows and started the update from, instead of a button of a window the user never
// saw. Only a host without a main window leaves a window of this process's own, made for the
// prompt and brought to the front with the right the plug-in passed on. The own window goes
// with the object.
class PromptOwner {
public:
    PromptOwner();
    HWND get() const noexcept { return owner_; }

private:
    UniqueWindow own_;
    HWND owner_ = nullptr;
};

// The owner handed to the shell with the elevation request. The delivered updater keeps
// nothing; its test copy writes it to a file its test names, since no prompt shows under Wine.
void KeepPromptOwner(HWND owner);

}  // namespace kelvane
