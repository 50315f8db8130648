/*
 * Asks the shell for a folder's path by CSIDL number, without creating the folder, and returns it
 * ending in a backslash.
 */
#include "common/special_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

namespace kelvane {
namespace {

constexpr DWORD kSpecialFolderCapacity = 261;

}  // namespace

std::wstring GetSpecialFolder(int csidl) {
    wchar_t buffer[kSpecialFolderCapacity] = {};
    // A failed call empties the buffer, so the result is then just "\".
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) buffer[0] = L'\0';
    std::wstring folder(buffer, ::wcsnlen(buffer, kSpecialFolderCapacity));
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
}

}  // namespace kelvane
