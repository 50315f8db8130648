/*
 * Tells a file from a folder by the directory bit of a path's attributes, treating an unreadable
 * path as neither.
 */
#include "common/existing_file.h"

#include <windows.h>

namespace kelvane {

bool IsExistingFile(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES covers both a missing path and one whose attributes cannot be read.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kelvane
