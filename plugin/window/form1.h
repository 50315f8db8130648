// The plug-in's only window: settings on one side, the stages of an update check on the other,
// one layout for both. Created hidden at start, shown without a modal loop of its own (the
// host's message loop serves it), closed by hiding, destroyed when the plug-in exits.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "plugin/check/check_window.h"
#include "plugin/window/group_panel.h"
#include "plugin/window/install_label.h"
#include "plugin/window/window_base.h"

namespace kelvane {

class KeyboardNavigation;
class UpdateCheck;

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
    void Show() override;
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

    // Starting a check. Whoever starts one sets its origin first: the user's (the menu command,
    // the setup command) or the periodic trigger's, which keeps the window hidden until the
    // check needs the user.
    void ResetCheckOrigin() noexcept;
    void ClickCheck();  // as the user's click on Check
    void StartTimerCheck();
    bool TimerCheckKeepsHidden() const noexcept;
    bool CheckEnabled() const;
    bool CheckRunning() const noexcept;
    // The host is closing: a running check unwinds at once, silently.
    void CancelCheck() noexcept;

    // What the check sees of the window.
    void ShowSettings(bool visible) override;
    void ShowStageDisplay(bool visible) override;
    void SetStageExclusive(int line, StageStyle style, StageMark mark) override;
    void SetStageStyle(int line, StageStyle style, StageMark mark) override;
    void SetStatusText(const std::wstring& text) override;
    void AppendStatusLine(const std::wstring& line) override;
    void SetProgress(int position) override;
    std::wstring ProxyHost() const override;
    std::wstring ProxyPort() const override;
    std::wstring ProxyUser() const override;
    std::wstring ProxyPassword() const override;
    void SetCheckEnabled(bool enabled) override;
    void TransferStarted(std::int64_t expectedTotal) override;
    void TransferProgressed(std::int64_t countSoFar) override;
    void TransferEnded() override;
    bool PeriodicCheckOn() const override;
    bool SilentInstallChosen() const override;
    bool KeptHidden() const noexcept override;
    void StopKeepingHidden() noexcept override;

    // What the plug-in opens and starts belongs to this window: the plug-in's own, which lives on
    // the host's thread from start to exit.
    HWND ApplicationWindow() const noexcept override;

    // The check's prompts and messages, owned by this window.
    int AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    int AskToInstall(const std::wstring& text) override;
    void ShowPlainDialog(std::wstring_view text) override;
    void ShowErrorDialog(std::wstring_view text) override;

private:
    struct Controls;
    // The window tests' look at the controls and the handlers, and no one else's.
    friend class Form1TestAccess;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void CheckBox1Click();
    void Button1Click();  // Save: SaveSettings, then the confirmation
    void Button2Click();  // the update check, unless one runs already
    void Button3Click();  // Close: hides the window
    void Button4Click();  // opens AppPath
    void Label3Click();   // opens the home page
    void IdHTTP1WorkBegin(std::int64_t expectedTotal);
    void IdHTTP1Work(std::int64_t countSoFar);
    void IdHTTP1WorkEnd();

    // Controls to settings file; throws DisplayableError when the file cannot be written.
    void SaveSettings();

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
    std::unique_ptr<UpdateCheck> check_;

    std::wstring TempPath, AppPath;
    // The check origin: true when the periodic trigger started the check; FormVisible is true
    // while a timer check keeps the window hidden.
    bool B2TimeProc = false;
    bool FormVisible = false;
};

}  // namespace kelvane
