// One run of the update check: what it works on and its steps, up to the install decision
// (check_run.cpp) and from the download to the hand-off (installer_download.cpp).
#pragma once

#include <string>

#include "common/cancellation.h"
#include "manifest/update_manifest.h"
#include "plugin/check/check_window.h"
#include "plugin/check/update_check.h"
#include "plugin/http/http_client.h"

namespace kelvane {

// What a run is started with, taken once.
struct CheckStart {
    const CheckFolders& folders;
    const CheckSettings& settings;
    bool timerCheck;  // the periodic trigger started it
};

class CheckRun {
public:
    CheckRun(CheckWindow& window, const CheckStart& start, LastingCheckValues& lasting, HttpConnection& connection,
             const CancelSignal& cancel)
        : window_(window),
          folders_(start.folders),
          settings_(start.settings),
          timerCheck_(start.timerCheck),
          manifest_(lasting.manifest),
          mirror_(lasting.mirror),
          connection_(connection),
          cancel_(cancel) {}

    // Up to the user's install decision, then the download and the hand-off on a Yes.
    void CheckForUpdate();

    // A failure the check cannot go on from (a value that is no number, a file that cannot be
    // written): one line, and the window back to its settings with Check enabled.
    void EndIdle(const std::wstring& line);

private:
    // The stage display hidden, the settings shown and Check enabled again.
    void ShowSettingsAgain();
    // The manifest text of the page; false when the page could not be fetched, which ends the check.
    bool FetchManifest();
    // True when the page may be read: the build trusts no publisher's key, or one of them signed
    // it. Otherwise the check ends here, before anything is read, asked, written or fetched.
    bool PublisherVouches();
    // True when a signed page is the current one for this build: its serial no lower than the
    // highest acted on (which it then becomes), its product the build's, its expiry not passed.
    bool PageIsCurrent();
    void OfferNewerPlugin();
    void EndUpToDate();
    bool EndsQuietly(const std::wstring& confirm, int32_t newestHost);
    void OfferReleaseNotes();
    void DownloadVerifyAndHandOff();
    std::wstring DownloadInstaller();
    // The download given up; the failure of its last attempt names the cause, when it has words.
    void EndDownloadFailed(const RequestFailure& failure = {});
    // The line after a failure that says why, when there is one.
    void SayWhy(const RequestFailure& failure);
    // The mirror the draw picks, when the page has its line; this run's installer path and the
    // Referer follow it.
    void TakeMirror(uint32_t draw);
    void PickAnotherMirror();
    void HandOffToUpdater(const std::wstring& installerPath, const std::wstring& installerDigest);
    // Kelvanew.exe in the library's "Kelvane" folder.
    std::wstring UpdaterPath() const;

    // Stops here when the host is closing: the check has been cancelled or the thread's message
    // loop asked to quit (a prompt's own loop ends on that too).
    void CheckPoint() const;
    // Handles what is waiting in the message queue once, as the window would between steps.
    void LetMessagesThrough() const;
    void Open(const std::wstring& address) const;

    CheckWindow& window_;
    const CheckFolders& folders_;
    const CheckSettings& settings_;
    const bool timerCheck_;
    UpdateManifest& manifest_;
    ChosenMirror& mirror_;
    HttpConnection& connection_;
    const CancelSignal& cancel_;
    std::wstring manifestText_;
    // Where this run saves the installer of the mirror it picked (InstallerPath); empty while it
    // has picked no mirror with a usable name.
    std::wstring downloadPath_;
    // The installer's SHA-256 from a page its publisher signed; empty for an unsigned page.
    std::wstring installerSha256_;
};

}  // namespace kelvane
