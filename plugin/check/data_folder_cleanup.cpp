/*
 * Clears files that earlier checks left in the data folder. When at least two .exe files are
 * found, it deletes each one whose path lacks the updater's name, together with its saved page. It
 * also deletes partial downloads whose owning process has ended. ListFiles falls back to the
 * parent folder when the folder is missing.
 */
#include "plugin/check/data_folder_cleanup.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "common/ascii_text.h"
#include "common/existing_file.h"
#include "common/installer_file_name.h"
#include "common/product_files.h"
#include "common/unique_handle.h"
#include "plugin/check/partial_download_name.h"

namespace kelvane {
namespace {

constexpr wchar_t kInstallerMask[] = L"*.exe";

void AppendMatchingFiles(std::wstring folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    // A missing trailing backslash is added so the mask and each found name join as paths.
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    WIN32_FIND_DATAW entry;
    const HANDLE first =
        ::FindFirstFileExW((folder + mask).c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return;
    const UniqueFind search(first);
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) list.push_back(folder + entry.cFileName);
    } while (::FindNextFileW(search.get(), &entry));
}

bool IsDirectoryLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    constexpr DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kLink) == kLink;
}

// An id that names no process, or one that has ended: a host killed mid-download. A process of
// another account (an elevated one) cannot be opened, and counts as running.
bool IsProcessRunning(DWORD processId) {
    const UniqueHandleObject process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    // ERROR_INVALID_PARAMETER is the only failure read as no such process.
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

// With "C:\A\B" missing but "C:\A" present, the files of "C:\A" are listed and true is returned.
// False comes back only when neither folder exists, and the list is then left empty.
bool ListFiles(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    list.clear();
    if (FolderExists(folder)) {
        AppendMatchingFiles(folder, mask, list);
        return true;
    }
    const std::wstring::size_type lastSeparator = folder.rfind(L'\\');
    const std::wstring parent = lastSeparator == std::wstring::npos ? std::wstring() : folder.substr(0, lastSeparator);
    if (!parent.empty() && FolderExists(parent)) {
        AppendMatchingFiles(parent, mask, list);
        return true;
    }
    return false;
}

void RemovePastInstallers(const std::wstring& appPath) {
    std::vector<std::wstring> installers;
    // Nothing is deleted when the listing fails or finds fewer than two files.
    if (!ListFiles(appPath, kInstallerMask, installers) || installers.size() < 2) return;
    for (const std::wstring& path : installers) {
        // Compared case-blind, so the updater is kept whatever the case of its name.
        if (AsciiLowered(path).find(AsciiLowered(kUpdaterFileName)) != std::wstring::npos) continue;
        // A directory link named like an installer is removed as a directory; the saved page is
        // deleted only after the installer is gone.
        if (::DeleteFileW(path.c_str()) || (IsDirectoryLink(path) && ::RemoveDirectoryW(path.c_str())))
            ::DeleteFileW(SavedPagePath(path).c_str());  // the page that vouched for it, which only it needed
    }
}

void RemoveLeftOverPartialDownloads(const std::wstring& folder) {
    std::vector<std::wstring> partials;
    AppendMatchingFiles(folder, kPartialDownloadMask, partials);
    for (const std::wstring& path : partials) {
        const std::optional<uint32_t> owner = PartialDownloadOwner(FileNamePart(path));
        // Names with no readable owner, this process's own files and files of a running process
        // are kept.
        if (!owner || *owner == ::GetCurrentProcessId() || IsProcessRunning(*owner)) continue;
        ::DeleteFileW(path.c_str());
    }
}

}  // namespace kelvane
