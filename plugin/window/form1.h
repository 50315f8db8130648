// The plug-in's only window: settings on one side, the stages of an update check on the other,
// one layout for both. Created hidden at start, shown without a modal loop of its own (the
// host's message loop serves it), closed by hiding, destroyed when the plug-in exits. A view:
// its Check button asks its owner for a check, with the settings as the controls hold them, and
// the check reports back through the window's CheckWindow side.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin/check/check_settings.h"
#include "plugin/check/check_window.h"
#include "plugin/window/group_panel.h"
#include "plugin/window/install_label.h"
#include "plugin/window/window_base.h"

namespace kelvane {

class KeyboardNavigation;

class TForm1 final : public CheckWindow, public WindowBase {
public:
    // Creates the hidden window with its controls; FormCreate runs. Throws on failure.
    explicit TForm1(HINSTANCE pluginModule);
    // Destroys the window if it still exists, removes the keyboard hook and unregisters the
    // window classes, so that nothing can lead into the plug-in's code afterwards.
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The working folders, set once at start, each ending in "\": where the updater is, and where
    // the settings file and the downloaded installers live.
    void SetWorkingFolders(std::wstring tempPath, std::wstring appPath);
    const std::wstring& SettingsFolder() const noexcept;

    // Shown not modally, centred on the work area; FormShow runs.
    void Show();
    // The window is destroyed once the messages already queued for it are handled.
    void Release();

    // Settings file to controls. A value that cannot be converted takes its key's default and
    // leaves a note in the status text; the remaining keys are still read.
    void IniRead();
    // The plug-in's version beside the home page link; the link moves to keep its distance.
    void SetVersionCaption(const std::wstring& text);
    // The settings ask that past installers be removed at start.
    bool RemovesPastInstallers() const;
    // The text of the chosen interval entry ("7" to "1"); empty when none is chosen.
    std::wstring ComboBox1Text() const;
    // The settings as the controls hold them.
    std::wstring ProxyHost() const;
    std::wstring ProxyPort() const;
    std::wstring ProxyUser() const;
    std::wstring ProxyPassword() const;
    bool PeriodicCheckOn() const;
    bool SilentInstallChosen() const;

    // What a click on Check asks for: the owner's check, with the settings as they stand and
    // whether the periodic trigger started it. Set once by the window's owner.
    using CheckRequest = std::function<void(const CheckSettings& settings, bool timerCheck)>;
    void OnCheckClicked(CheckRequest request);

    // The window opened by the user: with the stage display (the check command) or without it
    // (the setup command). Unless a check runs, which then only brings its window up, the next
    // check is the user's.
    void OpenForUser(bool stageDisplay, bool checkRunning);
    void ClickCheck();  // as the user's click on Check
    // A check of the periodic trigger's: the window stays hidden until the check needs the user.
    void StartTimerCheck();
    // A timer check keeps the window hidden: the trigger starts no other until the check lets
    // the window up or cannot fetch the page.
    bool HiddenForTimerCheck() const noexcept;
    bool CheckEnabled() const;

    // Where failures that reach the plug-in's boundary are reported too.
    void AppendStatusLine(const std::wstring& line) override;
    // What the plug-in opens and starts belongs to this window: the plug-in's own, which lives on
    // the host's thread from start to exit.
    HWND ApplicationWindow() const noexcept override;

private:
    struct Controls;
    // The window tests' look at the controls and the handlers, and no one else's.
    friend class Form1TestAccess;

    // What the check sees of the window, called through CheckWindow.
    void ShowSettings(bool visible) override;
    void ShowStageDisplay(bool visible) override;
    void SetStageExclusive(int line, StageStyle style, StageMark mark) override;
    void SetStageStyle(int line, StageStyle style, StageMark mark) override;
    void SetStatusText(const std::wstring& text) override;
    void SetProgress(int position) override;
    void SetCheckEnabled(bool enabled) override;
    void ShowForInstall() override;
    void StopKeepingHidden() noexcept override;
    void TransferStarted(std::int64_t expectedTotal) override;
    void TransferProgressed(std::int64_t countSoFar) override;
    void TransferEnded() override;
    // The check's prompts and messages, owned by this window.
    int AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    int AskToInstall(const std::wstring& text) override;
    void ShowPlainDialog(std::wstring_view text) override;
    void ShowErrorDialog(std::wstring_view text) override;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void CheckBox1Click();
    void Button1Click();  // Save: SaveSettings, then the confirmation
    void Button2Click();  // asks the owner for a check; none starts while one runs
    void Button3Click();  // Close: hides the window
    void Button4Click();  // opens AppPath
    void Label3Click();   // opens the home page
    void IdHTTP1WorkBegin(std::int64_t expectedTotal);
    void IdHTTP1Work(std::int64_t countSoFar);
    void IdHTTP1WorkEnd();

    // Controls to settings file; throws DisplayableError when the file cannot be written.
    void SaveSettings();
    CheckSettings SettingsForCheck() const;

    bool Visible() const noexcept;
    InstallLabel& StageDisplay() noexcept;
    std::wstring StatusText() const;
    int Progress() const;
    void SetProgressMaximum(int maximum);
    int ProgressMaximum() const;
    void ClickButton2();
    bool Button2Enabled() const;
    void SetButton2Enabled(bool enabled);
    bool CheckBox1Checked() const;                  // periodic checking
    bool CheckBox2Checked() const;                  // do not keep past installers
    bool CheckBox3Checked() const;                  // silent install
    void SetIntervalControlsEnabled(bool enabled);  // the interval's list and its label
    // The index of the chosen interval entry, -1 when none; an index outside the list chooses none.
    int Interval() const;
    void SetInterval(int index);
    // A control of the window by its id (form1_controls.h); null when there is none.
    HWND Control(int id) const noexcept;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void WindowGone() noexcept override;
    void OnCommand(int id, int notification);
    void RunUserHandler(void (TForm1::*handler)());
    void CreateControls();
    void CenterOnWorkArea();
    void SetChecked(int id, bool checked);
    bool Checked(int id) const;
    std::wstring Text(int id) const;
    void SetText(int id, const std::wstring& text);
    static int LowBits(std::int64_t count) noexcept;

    HINSTANCE module_;
    std::unique_ptr<Controls> controls_;
    GroupPanel groupPanel_;
    InstallLabel stageDisplay_;
    std::unique_ptr<KeyboardNavigation> navigation_;
    CheckRequest checkRequest_;

    std::wstring TempPath, AppPath;
    // The check origin, written by the window alone: true when the periodic trigger started the
    // check; FormVisible is true while a timer check keeps the window hidden.
    bool B2TimeProc = false;
    bool FormVisible = false;
};

}  // namespace kelvane
