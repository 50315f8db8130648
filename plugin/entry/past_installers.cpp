/*
 * Clears old downloaded installers out of the working folder while keeping the updater. ListFiles
 * gathers the plain files matching a mask, falling back to the parent folder when the folder
 * itself is missing. RemovePastInstallers deletes each match not named like the updater, and after
 * each successful removal it deletes that installer's saved page.
 */
#include "plugin/entry/past_installers.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "common/product_files.h"
#include "common/unique_handle.h"
#include "plugin/entry/working_folders.h"

namespace kelvane {
namespace {

constexpr wchar_t kInstallerMask[] = L"*.exe";

void AppendMatchingFiles(std::wstring folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    // Guarantees exactly one separator before the mask; an empty folder becomes "\" and searches
    // "\*.exe".
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    WIN32_FIND_DATAW entry;
    const HANDLE first =
        ::FindFirstFileExW((folder + mask).c_str(), FindExInfoStandard, &entry, FindExSearchNameMatch, nullptr, 0);
    // When nothing matches, or the folder cannot be searched, the list is left as it was.
    if (first == INVALID_HANDLE_VALUE) return;
    const UniqueFind search(first);
    do {
        // Matching directories are skipped; files are stored as full paths.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) list.push_back(folder + entry.cFileName);
    } while (::FindNextFileW(search.get(), &entry));
}

std::wstring Lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// True only for a directory that is also a reparse point; a missing path gives false.
bool IsDirectoryLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    constexpr DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kLink) == kLink;
}

}  // namespace

bool ListFiles(const std::wstring& folder, const std::wstring& mask, std::vector<std::wstring>& list) {
    list.clear();
    if (FolderExists(folder)) {
        AppendMatchingFiles(folder, mask, list);
        return true;
    }
    // "C:\a\b" falls back to "C:\a". A path with no separator has no parent, so the call returns
    // false.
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
    // With zero or one match, or a failed listing, nothing is deleted.
    if (!ListFiles(appPath, kInstallerMask, installers) || installers.size() < 2) return;
    for (const std::wstring& path : installers) {
        // Case-folded substring test over the whole path: any path containing the updater's file
        // name, even in a folder name, is kept.
        if (Lowered(path).find(Lowered(std::wstring(kUpdaterFileName))) != std::wstring::npos) continue;
        // A path that DeleteFileW cannot remove is tried as a directory link. The saved page is
        // deleted only when one of the two removals succeeds.
        if (::DeleteFileW(path.c_str()) || (IsDirectoryLink(path) && ::RemoveDirectoryW(path.c_str())))
            ::DeleteFileW(SavedPagePath(path).c_str());  // the page that vouched for it, which only it needed
    }
}

}  // namespace kelvane
