// The check after the user's Yes: the installer downloaded from random mirrors with retries,
// saved in the data folder, verified by its digest and handed to the updater.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/existing_file.h"
#include "common/file_digest.h"
#include "common/held_file_access.h"
#include "common/latin1.h"
#include "common/message_pump.h"
#include "common/process_start.h"
#include "common/product_files.h"
#include "common/updater_command_line.h"
#include "common/win32_error.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/check_flow.h"
#include "plugin/check/check_run.h"
#include "plugin/check/data_folder_cleanup.h"
#include "plugin/check/download_policy.h"
#include "plugin/check/partial_download_name.h"

namespace kelvane {
namespace {

constexpr unsigned kPauseBeforeHandOffMs = 2000;

[[noreturn]] void ThrowNotSaved(const std::wstring& path) {
    const DWORD code = ::GetLastError();
    throw DisplayableError(L"インストーラーを保存できませんでした (" + SystemErrorText(code) + L"): " + path);
}

// The installer as it arrives: a file of its own in the data folder while the download runs,
// so that memory stays flat whatever its size, renamed to its real name at the end. Removed
// again unless it got that far. Each process has its own, so that two hosts of one user can
// download at the same time; the name ends in no installer's extension, so that clearing past
// installers never takes a download that still runs.
class PartialDownload {
public:
    explicit PartialDownload(std::wstring path)
        : path_(std::move(path)),
          file_(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (!file_) ThrowNotSaved(path_);
    }

    ~PartialDownload() {
        if (kept_) return;
        file_.reset();
        ::DeleteFileW(path_.c_str());
    }

    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;

    void Append(const char* bytes, size_t count) {
        while (count > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(file_.get(), bytes, chunk, &written, nullptr) || written == 0) ThrowNotSaved(path_);
            bytes += written;
            count -= written;
            size_ += written;
        }
    }

    bool Empty() const noexcept { return size_ == 0; }

    // Back to an empty file: what arrived is no installer.
    void Discard() {
        if (!::SetFilePointerEx(file_.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_.get()))
            ThrowNotSaved(path_);
        size_ = 0;
    }

    // A scanner looking at either file holds the move for a moment, and is waited for. Another
    // host of the user's may have saved the same installer a moment before and still be reading
    // it, which keeps it from being replaced: its copy then serves, and the digest decides.
    void KeepAs(const std::wstring& path, const CancelSignal& cancel) {
        file_.reset();
        if (MoveFileWhenFree(path_, path, MOVEFILE_REPLACE_EXISTING, PumpingPause(&cancel))) {
            kept_ = true;
            return;
        }
        const DWORD code = ::GetLastError();
        if ((code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) && IsExistingFile(path)) return;
        ::SetLastError(code);
        ThrowNotSaved(path);
    }

private:
    std::wstring path_;
    UniqueFile file_;
    int64_t size_ = 0;
    bool kept_ = false;
};

// One attempt at the mirror the page's draw picked, its answer appended to the download; a
// failed request leaves what it met in failure. A mirror without an installer path is none.
AttemptEnd TryMirror(HttpConnection& connection, const ChosenMirror& mirror, const std::wstring& installerPath,
                     PartialDownload& download, RequestFailure& failure) {
    failure = {};
    if (installerPath.empty()) return AttemptEnd::NoMirror;
    try {
        connection.GetToSink(mirror.B2EXEURL, kInstallerByteLimit,
                             [&download](const char* bytes, size_t count) { download.Append(bytes, count); });
        return AttemptEnd::Answered;
    } catch (const HttpBodyTooLarge& error) {
        failure = error.failure();
        return AttemptEnd::TooLarge;
    } catch (const HttpError& error) {
        failure = error.failure();
        return AttemptEnd::Broken;
    }
}

std::wstring PartialDownloadPath(const std::wstring& folder) { return folder + PartialDownloadFileName(::GetCurrentProcessId()); }

// The page as decoded, signature lines included, beside the installer it vouches for, for the
// updater to check on its own: its elevated part takes nothing on the word of this process.
void SavePage(const std::wstring& installerPath, std::wstring_view manifestText) {
    const std::wstring path = SavedPagePath(installerPath);
    const std::string bytes = NarrowLatin1(manifestText);
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        ThrowNotSaved(path);
}

}  // namespace

void CheckRun::DownloadVerifyAndHandOff() {
    if (!downloadPath_.empty()) {
        // The page that vouched for the installer goes with it.
        ::DeleteFileW(downloadPath_.c_str());
        ::DeleteFileW(SavedPagePath(downloadPath_).c_str());
    }
    window_.ShowForInstall();
    window_.SetProgress(0);
    LetMessagesThrough();
    window_.SetStageStyle(0, StageStyle::Plain, StageMark::Finished);
    window_.SetStageStyle(1, StageStyle::Bold, StageMark::Current);
    connection_.SetReadTimeout(kDownloadStallTimeoutMs);

    const std::wstring installer = DownloadInstaller();
    if (installer.empty()) return;

    window_.SetStageStyle(1, StageStyle::Plain, StageMark::Finished);
    window_.SetStageStyle(2, StageStyle::Bold, StageMark::Current);
    window_.SetStatusText(check_text::kDigesting);
    // A signed page vouches for the SHA-256 too: both come from one reading of the file.
    std::vector<DigestAlgorithm> algorithms = {DigestAlgorithm::Md5};
    if (!installerSha256_.empty()) algorithms.push_back(DigestAlgorithm::Sha256);
    std::vector<std::wstring> digests;
    try {
        digests = FileDigests(installer, algorithms, true, &cancel_);
    } catch (const OperationCancelled&) {
        throw;
    } catch (const DisplayableError&) {
        window_.ShowErrorDialog(installer + L"\r\n" + check_text::kFileNotReadable);
        return;
    }
    const bool sha256Matches = installerSha256_.empty() || digests.back() == installerSha256_;
    if (digests.front() != manifest_.MD5Def || !sha256Matches) {
        window_.AppendStatusLine(check_text::kDigestMismatch);
        window_.ShowPlainDialog(check_text::kDigestMismatch);
        CheckPoint();
        window_.SetCheckEnabled(true);
        return;
    }
    // The updater checks again with the strongest digest the page gave.
    HandOffToUpdater(installer, digests.back());
}

// The path the installer was saved as; empty when the download was given up.
std::wstring CheckRun::DownloadInstaller() {
    const std::vector<MirrorLine> mirrors = ListMirrors(manifestText_, manifest_.Count);
    const int32_t highestMirror = mirrors.empty() ? manifest_.Count : mirrors.back().number;
    window_.SetStatusText(check_text::Downloading(mirror_.B2EXEURL));
    RemoveLeftOverPartialDownloads(folders_.appPath);
    std::optional<PartialDownload> download;
    try {
        download.emplace(PartialDownloadPath(folders_.appPath));
    } catch (const DisplayableError& error) {
        window_.AppendStatusLine(error.message());
        EndDownloadFailed();
        return {};
    }
    // The name of the mirror whose answer filled the file, even if a retry then picks another.
    std::wstring savedAs;
    for (int64_t failed = 0; download->Empty();) {
        if (failed > 0) window_.SetStatusText(check_text::Downloading(mirror_.B2EXEURL));
        RequestFailure failure;
        const AttemptEnd end = TryMirror(connection_, mirror_, downloadPath_, *download, failure);
        const AttemptVerdict verdict = JudgeAttempt(end, !download->Empty());
        if (!verdict.keepReceived) download->Discard();
        if (!download->Empty() && savedAs.empty()) savedAs = downloadPath_;
        if (!verdict.failed) break;
        if (DownloadGivenUp(failed, manifest_.Count, highestMirror)) {
            EndDownloadFailed(failure);
            return {};
        }
        ++failed;
        PickAnotherMirror();
        // A failed attempt that left part of a body ends the loop: the digest tells.
        if (download->Empty()) PauseHandlingMessages(static_cast<unsigned>(RetryPauseMs(failed)), cancel_);
    }
    SavePage(savedAs, manifestText_);
    manifestText_.clear();
    download->KeepAs(savedAs, cancel_);
    return savedAs;
}

void CheckRun::EndDownloadFailed(const RequestFailure& failure) {
    window_.AppendStatusLine(check_text::kDownloadFailed);
    SayWhy(failure);
    window_.ShowPlainDialog(check_text::kDownloadFailed);
    manifestText_.clear();
}

std::wstring CheckRun::UpdaterPath() const { return folders_.tempPath + std::wstring(kUpdaterFileName); }

void CheckRun::PickAnotherMirror() { TakeMirror(DrawForCheck()); }

void CheckRun::HandOffToUpdater(const std::wstring& installerPath, const std::wstring& installerDigest) {
    window_.SetStageStyle(2, StageStyle::Plain, StageMark::Finished);
    window_.SetStageStyle(3, StageStyle::Bold, StageMark::Current);
    window_.SetStatusText(check_text::kInstalling);
    // The user sees the last stage before the mail client closes; the window answers meanwhile.
    PauseHandlingMessages(kPauseBeforeHandOffMs, cancel_);
    CheckPoint();
    window_.SetCheckEnabled(true);
    // The updater checks the installer again through a handle nobody may write: between this
    // digest and its elevated start the file lies in a folder the user's programs can write.
    const std::wstring parameters =
        UpdaterParameterText(installerPath, manifest_.B2MD5Def, settings_.silentInstall, installerDigest);
    // Started with the user's rights and without a console: it asks for rights for its elevated
    // part itself, and starts the host again with the user's rights once that part is done.
    // The user's click is still the last input, so this process may pass its right to the
    // foreground on, before the updater runs at all: the updater, a background process with no
    // window, then asks for rights with its prompt in front, not as a flashing taskbar button
    // behind everything.
    const UniqueHandleObject updater = StartProgramHeldUntil(UpdaterPath(), parameters, folders_.tempPath, DETACHED_PROCESS,
                                                             [](DWORD processId) { LetTakeForeground(processId); });
    if (!updater) return window_.AppendStatusLine(check_text::kUpdaterNotStarted);
}

}  // namespace kelvane
