/*
 * Joins one plug-in session together. The host's commands pass through here to the window or the
 * check, and each first asks the check whether it is running.
 */
#include "plugin/entry/plugin_session.h"

#include <string>
#include <utility>

#include "build_settings.h"
#include "plugin/entry/periodic_check.h"
#include "plugin/window/form1.h"

namespace kelvane {

PluginSession::PluginSession(HINSTANCE pluginModule, CheckFolders folders)
    : folders_(std::move(folders)), form_(std::make_unique<TForm1>(pluginModule)) {
    // The lambda captures this. Because form_ is declared last, it is destroyed first, so its
    // callback never outlives check_ or folders_.
    form_->OnCheckClicked([this](const CheckSettings& settings, bool timerCheck) { RunCheck(settings, timerCheck); });
    form_->SetWorkingFolders(folders_.tempPath, folders_.appPath);
    form_->IniRead();  // its tick handler sets the interval's controls
    form_->SetVersionCaption(std::wstring(L"Ver.") + settings::kPluginVersionText);
}

PluginSession::~PluginSession() = default;

void PluginSession::RunCheck(const CheckSettings& settings, bool timerCheck) noexcept {
    check_.Run(*form_, folders_, settings, timerCheck);
}

void PluginSession::RunCheckCommand() {
    const bool startsCheck = !check_.Running();
    // While a check runs, the window opens with its stage display and no second check is started.
    form_->OpenForUser(true, !startsCheck);
    if (startsCheck) form_->ClickCheck();
}

void PluginSession::OpenSettings() { form_->OpenForUser(false, check_.Running()); }

void PluginSession::EveryMinute() { OnEveryMinute(*form_, check_.Running(), minuteCounter_); }

void PluginSession::Exit() {
    // Cancel comes before Release, so the running check unwinds before the window is let go.
    check_.Cancel();
    form_->Release();
}

}  // namespace kelvane
