// One run of the check up to the user's install decision, and what every step of it shares;
// installer_download.cpp goes on from the decision.
#include "plugin/check/check_run.h"

#include <windows.h>
#include <shellapi.h>

#include "build_settings.h"
#include "common/errors.h"
#include "common/existing_file.h"
#include "common/integer_text.h"
#include "common/message_pump.h"
#include "common/module_paths.h"
#include "common/utc_clock.h"
#include "common/version_resource.h"
#include "manifest/manifest_rules.h"
#include "manifest/page_claims.h"
#include "manifest/page_trust.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/check_flow.h"
#include "plugin/dialogs/dsa_dialogs.h"
#include "plugin/dialogs/message_dialogs.h"
#include "plugin/http/http_texts.h"
#include "plugin/settings/settings_file.h"

namespace kelvane {
namespace {

// Passed to ShellExecuteW by Open, so whatever handles the address shows its window normally.
constexpr int kShowCommand = SW_SHOW;

// Reads the host's FileVersion from the running executable. An empty version, and any
// DisplayableError raised inside the try, is rethrown as one HostVersionUnreadable line that
// carries the cause.
int32_t InstalledHostVersion() {
    try {
        const std::wstring version = ReadVersionNumber(ProcessExecutablePath(), L"FileVersion");
        if (version.empty()) throw DisplayableError(check_text::kNoVersionResource);
        return ToInt32(version);
    } catch (const DisplayableError& error) {
        throw DisplayableError(check_text::HostVersionUnreadable(error.message()));
    }
}

// Turns a stored setting's text into a number; text that does not parse ends the check with a
// ConversionError naming the settings file, the key and the bad text.
int32_t StoredInteger(const SettingKey& setting, const std::wstring& text) {
    if (const auto value = ParseInt32(std::wstring_view(text))) return *value;
    throw ConversionError(std::wstring(kSettingsFileName) + L" の " + std::wstring(setting.key) + L" の値が正しくありません: " +
                          InvalidIntegerMessage(text));
}

// A read-only data folder must not turn every check into a failure: a serial that cannot be
// written is only not remembered.
void RememberHighestSerial(const SettingsFile& settings, uint64_t serial) {
    // A failed write only means the next run compares against the older stored serial.
    try {
        settings.Write(kPageSerialSetting, std::to_wstring(serial));
    } catch (const DisplayableError&) {
    }
}

// Only WM_QUIT is looked at, and PM_NOREMOVE leaves it in the queue so the thread's own loop still
// sees it and ends.
bool QuitRequested() {
    MSG message;
    return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

// Order matters: the page is fetched, checked for its keys and vouched for before it is parsed;
// the plug-in is compared before the host's version is read; and the check time is written before
// a timer check may end quietly, so a quiet check is recorded too.
void CheckRun::CheckForUpdate() {
    window_.SetStageExclusive(0, StageStyle::Bold, StageMark::Current);
    window_.SetStatusText(check_text::kChecking);
    window_.ShowSettings(false);
    window_.ShowStageDisplay(true);
    window_.SetCheckEnabled(false);
    if (!FetchManifest()) return;
    if (!HoldsManifestKeys(manifestText_)) {
        EndIdle(check_text::kPageUnreadable);
        return;
    }
    if (!PublisherVouches()) return;
    const uint32_t draw = DrawForCheck();
    ParseManifest(manifestText_, manifest_);
    TakeMirror(draw);

    if (IsNewerPlugin(ManifestInteger(kKelvaneVerKey, manifest_.KelvaneVer))) {
        OfferNewerPlugin();
        return;
    }
    const int32_t installedHost = InstalledHostVersion();
    const int32_t newestHost = ManifestInteger(kVerKey, manifest_.VerDef);
    if (!IsNewerHost(installedHost, newestHost)) {
        EndUpToDate();
        return;
    }
    // Nothing is written, asked or fetched on the strength of a page that could not be acted on.
    if (const auto badValue = FindUnusablePageValue(manifest_, manifestText_)) {
        EndIdle(*badValue);
        return;
    }
    // Found out now rather than after the user was asked and the installer downloaded: a folder
    // whose name the system's code page cannot hold gives a path to no file.
    if (!IsExistingFile(UpdaterPath())) {
        EndIdle(check_text::kUpdaterNotStarted);
        return;
    }

    const SettingsFile settings(folders_.appPath);
    const std::wstring confirm = settings.Read(kConfirmSetting);
    // Written as the date stamp of local today once a newer host is known, before the quiet
    // decision.
    settings.Write(kCheckTimeSetting, std::to_wstring(FileDateStamp(Today())));
    // Only timer checks can end here; a Confirm that is no number throws from StoredInteger rather
    // than counting as declined.
    if (timerCheck_ && EndsQuietly(confirm, newestHost)) return;

    OfferReleaseNotes();
    // The install prompt is always shown: an earlier tick only keeps timer checks quiet.
    DsaDialogs().SetState(kConfirmDialogId, false, 0);
    // The dialog stores this answer only when the box is ticked; EndsQuietly reads it on the next
    // timer check.
    const int answer = window_.AskToInstall(check_text::kInstallQuestion);
    // A host that closed during the prompt stops the run here, before Confirm is overwritten.
    CheckPoint();
    // Written whatever the answer, so Confirm names the version the user was last asked about.
    settings.Write(kConfirmSetting, manifest_.VerDef);
    if (answer != IDYES) {
        ShowSettingsAgain();
        window_.SetStatusText(check_text::kInstallDeclined);
        manifestText_.clear();
        return;
    }
    DownloadVerifyAndHandOff();
}

void CheckRun::EndIdle(const std::wstring& line) {
    ShowSettingsAgain();
    window_.AppendStatusLine(line);
}

void CheckRun::SayWhy(const RequestFailure& failure) {
    if (const std::wstring cause = http_text::CauseLine(failure); !cause.empty()) window_.AppendStatusLine(cause);
}

void CheckRun::ShowSettingsAgain() {
    window_.ShowStageDisplay(false);
    window_.ShowSettings(true);
    window_.SetCheckEnabled(true);
}

// The proxy settings and the progress callbacks are applied on each run from the snapshot taken at
// start. Only an HttpError is caught here; other failures pass out of this function.
bool CheckRun::FetchManifest() {
    connection_.ApplyCheckSettings(settings_.proxyHost, settings_.proxyPort, settings_.proxyUser, settings_.proxyPassword);
    connection_.SetWorkEvents({[this](int64_t total) { window_.TransferStarted(total); },
                               [this](int64_t count) { window_.TransferProgressed(count); },
                               [this] { window_.TransferEnded(); }});
    std::wstring page;
    try {
        page = connection_.GetText(ManifestPageAddress());
    } catch (const HttpError& error) {
        EndIdle(check_text::kConnectionFailed);
        SayWhy(error.failure());
        window_.StopKeepingHidden();
        return false;
    }
    // The page is decoded with the build's scrambler key before any check reads it.
    manifestText_ = DecodeManifestPage(page, settings::kScramblerKey);
    return true;
}

// With no trusted keys every page passes and installerSha256_ stays empty. A valid signature hands
// over the installer digest, and the page's freshness then decides.
bool CheckRun::PublisherVouches() {
    const std::vector<PublicKey> keys = TrustedKeys();
    if (keys.empty()) return true;
    const PageSignatureCheck check = CheckPageSignature(manifestText_, keys, UtcNow());
    switch (check.trust) {
    case PageTrust::Valid: installerSha256_ = check.installerSha256; return PageIsCurrent();
    case PageTrust::Absent: EndIdle(check_text::kPageUnsigned); break;
    case PageTrust::Malformed: EndIdle(check_text::kPageSignatureMalformed); break;
    case PageTrust::Invalid: EndIdle(check_text::kPageSignatureInvalid); break;
    }
    return false;
}

// A page serial equal to the stored one is current but not written; with 5 stored, a page at 7 is
// current and 7 is written.
bool CheckRun::PageIsCurrent() {
    const SettingsFile settings(folders_.appPath);
    const std::optional<uint64_t> highestSerial = ParseSerial(settings.Read(kPageSerialSetting));
    const std::optional<PageClaims> claims = ReadPageClaims(manifestText_);
    const UtcSeconds now = UtcNow();
    switch (JudgePageClaims(claims, highestSerial, settings::kProduct, now)) {
    case PageFreshness::Current:
        if (!highestSerial || claims->serial > *highestSerial) RememberHighestSerial(settings, claims->serial);
        return true;
    case PageFreshness::Incomplete: EndIdle(check_text::kPageFieldsMissing); break;
    case PageFreshness::Older: EndIdle(check_text::kPageOlderThanSeen); break;
    case PageFreshness::OtherProduct: EndIdle(check_text::kPageForOtherProduct); break;
    case PageFreshness::Expired: EndIdle(check_text::PageExpired(UtcDateText(*claims->expires), UtcDateText(now))); break;
    }
    return false;
}

// Check is re-enabled before the home page opens. Whatever the answer, the run ends with stage 0
// plain and the update-plugin text; the host's version is never read on this path.
void CheckRun::OfferNewerPlugin() {
    const int answer = window_.AskYesNo(check_text::NewerPluginPrompt(manifest_.KelvaneVer), check_text::kNewerPluginCaption);
    CheckPoint();
    if (answer == IDYES) {
        window_.SetCheckEnabled(true);
        Open(settings::kHomePageUrl);
    }
    window_.SetStageExclusive(0, StageStyle::Plain, StageMark::Current);
    window_.SetProgress(0);
    window_.SetStatusText(check_text::kUpdatePlugin);
}

void CheckRun::EndUpToDate() {
    window_.SetStageExclusive(0, StageStyle::Plain, StageMark::Current);
    window_.SetProgress(0);
    window_.SetStatusText(check_text::UpToDate(manifest_.VerDisplay, settings_.periodicCheckOn));
    window_.SetCheckEnabled(true);
}

// Example: Confirm 500, newest 500 and a stored No end the run with the quiet text; with no stored
// No the run goes on to ask.
bool CheckRun::EndsQuietly(const std::wstring& confirm, int32_t newestHost) {
    // Only a ticked answer is stored.
    const bool declinedWithTick = DsaDialogs().GetState(kConfirmDialogId).lastResult == IDNO;
    if (!StaysQuiet(StoredInteger(kConfirmSetting, confirm), newestHost, declinedWithTick)) return false;
    window_.SetStatusText(check_text::QuietlyUpToDate(manifest_.VerDisplay, settings_.periodicCheckOn));
    window_.SetCheckEnabled(true);
    return true;
}

void CheckRun::OfferReleaseNotes() {
    const int answer = window_.AskYesNo(check_text::ReleaseNotesPrompt(manifest_.VerDisplay), check_text::kReleaseNotesCaption);
    CheckPoint();
    // A page may name any address; only a web page is opened, never a program or a share.
    if (answer == IDYES && IsOpenableWebAddress(manifest_.ReadmeURL)) Open(manifest_.ReadmeURL);
}

// downloadPath_ changes only when the pick succeeds; the Referer is set from mirror_ either way.
void CheckRun::TakeMirror(uint32_t draw) {
    if (PickMirror(manifestText_, manifest_.Count, draw, mirror_)) downloadPath_ = InstallerPath(folders_.appPath, mirror_);
    connection_.SetReferer(mirror_.B2EXERef);
}

// Cancellation is checked first, then a pending quit; both end the run by throwing
// OperationCancelled.
void CheckRun::CheckPoint() const {
    cancel_.ThrowIfCancelled();
    if (QuitRequested()) throw OperationCancelled();
}

// Pumps once; a pump that reports the loop is ending throws before the cancel signal is looked at.
void CheckRun::LetMessagesThrough() const {
    if (!HandlePendingMessages()) throw OperationCancelled();
    cancel_.ThrowIfCancelled();
}

void CheckRun::Open(const std::wstring& address) const {
    ::ShellExecuteW(window_.ApplicationWindow(), L"open", address.c_str(), nullptr, nullptr, kShowCommand);
}

}  // namespace kelvane
