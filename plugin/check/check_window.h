// What an update check needs of the window it reports in: the status text, the stage lines,
// the progress bar, the parts it shows and hides, the settings it reads and the prompts it asks.
// The window stays a view; the check decides.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/check/stage_lines.h"

namespace kelvane {

class CheckWindow {
public:
    virtual ~CheckWindow() = default;

    virtual void SetStatusText(const std::wstring& text) = 0;    // Memo1
    virtual void AppendStatusLine(const std::wstring& line) = 0;
    virtual void ShowSettings(bool visible) = 0;                  // GroupBox1 with Save
    virtual void ShowStageDisplay(bool visible) = 0;              // JvInstallLabel1
    virtual void SetStageExclusive(int line, StageStyle style, StageMark mark) = 0;
    virtual void SetStageStyle(int line, StageStyle style, StageMark mark) = 0;
    virtual void SetProgress(int position) = 0;                   // ProgressBar1
    virtual void SetButton2Enabled(bool enabled) = 0;             // Check
    // Shows the window (its show handler runs): for a timer check the user has let through.
    virtual void Show() = 0;

    // The progress of a transfer.
    virtual void IdHTTP1WorkBegin(std::int64_t expectedTotal) = 0;
    virtual void IdHTTP1Work(std::int64_t countSoFar) = 0;
    virtual void IdHTTP1WorkEnd() = 0;

    // The live settings, as the controls stand.
    virtual std::wstring ProxyHost() const = 0;
    virtual std::wstring ProxyPort() const = 0;
    virtual std::wstring ProxyUser() const = 0;
    virtual std::wstring ProxyPassword() const = 0;
    virtual bool CheckBox1Checked() const = 0;  // periodic checking
    virtual bool CheckBox3Checked() const = 0;  // silent install

    // The owner of what the check opens and starts: web pages and the updater.
    virtual HWND ApplicationWindow() const noexcept = 0;

    // A topmost Yes/No message box with the question icon; the answer (6 Yes, 7 No, 0 when it
    // was closed otherwise).
    virtual int AskYesNo(const std::wstring& text, const std::wstring& caption) = 0;
    // The install prompt with its don't-show-again box (dialog 4).
    virtual int AskToInstall(const std::wstring& text) = 0;
    virtual void ShowPlainDialog(std::wstring_view text) = 0;
    virtual void ShowErrorDialog(std::wstring_view text) = 0;
};

}  // namespace kelvane
