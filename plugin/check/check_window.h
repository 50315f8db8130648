// What an update check needs of the window it reports in: the status text, the stage lines,
// the progress bar, the parts it shows and hides and the prompts it asks. The window stays a
// view; the check decides, on the settings it was started with.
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

    // The text that tells the user what the check is doing or how it ended.
    virtual void SetStatusText(const std::wstring& text) = 0;
    virtual void AppendStatusLine(const std::wstring& line) = 0;
    // The settings with their Save button: hidden while a check runs, shown again when it ends.
    virtual void ShowSettings(bool visible) = 0;
    // The stage lines of a check: which step runs, which are done.
    virtual void ShowStageDisplay(bool visible) = 0;
    virtual void SetStageExclusive(int line, StageStyle style, StageMark mark) = 0;
    virtual void SetStageStyle(int line, StageStyle style, StageMark mark) = 0;
    // The transfer's progress bar.
    virtual void SetProgress(int position) = 0;
    // The Check button, off while a check runs so that the user cannot start a second one.
    virtual void SetCheckEnabled(bool enabled) = 0;
    // The user accepted an install: a window that a timer check kept hidden comes up, its
    // settings still hidden, and no check keeps it hidden any longer.
    virtual void ShowForInstall() = 0;
    // A timer check whose page could not be fetched keeps the window hidden no longer.
    virtual void StopKeepingHidden() noexcept = 0;

    // The progress of a transfer.
    virtual void TransferStarted(std::int64_t expectedTotal) = 0;
    virtual void TransferProgressed(std::int64_t countSoFar) = 0;
    virtual void TransferEnded() = 0;

    // The owner of what the check opens and starts: web pages and the updater.
    virtual HWND ApplicationWindow() const noexcept = 0;

    // A topmost Yes/No message box with the question icon; the answer (IDYES, IDNO, 0 when it
    // was closed otherwise).
    virtual int AskYesNo(const std::wstring& text, const std::wstring& caption) = 0;
    // The install prompt with its don't-show-again box (dialog 4).
    virtual int AskToInstall(const std::wstring& text) = 0;
    virtual void ShowPlainDialog(std::wstring_view text) = 0;
    virtual void ShowErrorDialog(std::wstring_view text) = 0;
};

}  // namespace kelvane
