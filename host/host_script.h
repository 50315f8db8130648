// The stand-in host's script: what a test or the demo wants the host to do once it has loaded
// its plug-ins, one action per line of a UTF-8 file, fields separated by tabs:
//
//   info | start | exit | minute | setup     call that entry point of every plug-in
//   menuinit [TYPE]                          BKC_OnMenuInit with the main menu (type 0 by default)
//   menu CAPTION                             choose the menu item with that caption
//   callback ID                              call the last registered command callback with ID
//   dump                                     report the tools menu, the registrations, the windows
//   await CAPTION                            wait for a visible window (not a dialog) with that caption
//   awaitdialog CAPTION                      wait for a visible dialog with that caption, leaving it open
//   awaittext ID TEXT                        wait until the control's text holds TEXT
//   settle                                   wait until no plug-in call is running (a check has ended)
//   dialog CAPTION BUTTON [tick]             wait for the dialog, tick its check box, press BUTTON
//   click ID | settext ID TEXT               press / fill the control with that id
//   screenshot CAPTION PATH                  save the window (or else dialog) with that caption as PNG
//   wait MILLISECONDS                        let the message loop run
//   close                                    ask the main window to close, as the updater does
//
// Actions run one per tick of a timer on the host's message loop. An action that opens a modal
// dialog does not hold the script up: the dialog's loop dispatches the next ticks, so a later
// "dialog" line can answer it.
#pragma once

#include <windows.h>

#include <string>

namespace kelvane::standin {

// Reads the script; false when the file cannot be read.
bool LoadScript(const std::wstring& path);

// Runs the next action if its time has come; hostWindow owns the menu.
void RunScriptStep(HWND hostWindow);

}  // namespace kelvane::standin
