// One start of the plug-in, from BKC_OnStart to BKC_OnExit. It owns the working folders, the
// update check and the window and joins them: the window's Check button runs the check, which
// reports in the window; the host's commands and its minute timer arrive here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "plugin/check/update_check.h"

namespace kelvane {

class TForm1;

class PluginSession {
public:
    // Creates the hidden window on the working folders and reads the settings file into it.
    PluginSession(HINSTANCE pluginModule, CheckFolders folders);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    TForm1& Window() noexcept { return *form_; }

    // One check at a time: while one runs (its waits let the host call us meanwhile), the check
    // command and the setup command only bring its window up.
    // The check command: the window with its stage display, and a check of the user's.
    void RunCheckCommand();
    // The setup command: the window with its settings and without the stage display.
    void OpenSettings();
    // One minute of the host's: the periodic trigger.
    void EveryMinute();
    // The host is closing: a running check unwinds at once and silently, and the window goes once
    // the messages already queued for it are handled.
    void Exit();

private:
    void RunCheck(const CheckSettings& settings, bool timerCheck) noexcept;

    const CheckFolders folders_;
    UpdateCheck check_;
    std::unique_ptr<TForm1> form_;
    int32_t minuteCounter_ = 0;
};

}  // namespace kelvane
