// The update check behind the window's Check button: it fetches and reads the manifest page,
// tells the user of a newer plug-in, compares the newest host with the installed one, asks, and
// on a Yes downloads the installer, verifies it and hands over to the updater. It owns what lasts
// from one check to the next (the page's lasting values, the mirror last picked, the connection),
// takes its settings as a value when a check starts, and reports through the window it is given.
#pragma once

#include <string>

#include "common/cancellation.h"
#include "manifest/update_manifest.h"
#include "plugin/check/check_settings.h"
#include "plugin/check/check_window.h"
#include "plugin/http/http_client.h"

namespace kelvane {

struct CheckFolders {
    std::wstring appPath;   // the settings file and the downloaded installers, ending in "\"
    std::wstring tempPath;  // where the updater is, ending in "\"
};

// What one check leaves to the next: the page's lasting values, and the mirror last picked, which
// a later page that lacks the drawn mirror's line leaves in place.
struct LastingCheckValues {
    UpdateManifest manifest;
    ChosenMirror mirror;
};

class UpdateCheck {
public:
    UpdateCheck();
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Runs one check to its end: the window is left as the ending says, and every failure is a
    // line in its status text (or a dialog, where the user must hear of it). The settings and
    // timerCheck (the periodic trigger started it) are taken once, now. While a check runs, a
    // second one does not start. Raises nothing.
    void Run(CheckWindow& window, const CheckFolders& folders, const CheckSettings& settings, bool timerCheck) noexcept;

    bool Running() const noexcept { return running_; }

    // The host is closing: a running check unwinds at once and silently, at its next wait or
    // prompt; it writes nothing more, asks nothing more and starts nothing. Final.
    void Cancel() noexcept;

private:
    LastingCheckValues lasting_;
    HttpConnection connection_;
    CancelSignal cancel_;
    bool running_ = false;
};

}  // namespace kelvane
