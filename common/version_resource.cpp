/*
 * Reads a file's whole version block, finds the string table of its first translation and turns
 * the named string into a version number text through version_number.h.
 */
#include "common/version_resource.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <vector>

#include "common/version_number.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

// "\StringFileInfo\llllcccc\name" for the first language and code page of the resource.
std::wstring StringSubBlock(const void* versionInfo, const std::wstring& stringName) {
    void* translation = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(versionInfo, L"\\VarFileInfo\\Translation", &translation, &length)) throw Win32Error(L"VerQueryValueW");
    // Each translation entry is a language WORD followed by a code-page WORD, so anything shorter
    // than two WORDs names no string table.
    if (length < 2 * sizeof(WORD)) throw Win32Error(L"VerQueryValueW", ERROR_RESOURCE_TYPE_NOT_FOUND);
    const auto* entry = static_cast<const WORD*>(translation);
    wchar_t prefix[40];
    // Both WORDs print as four lower-case hex digits: language 0x0001 with code page 0x002a gives
    // "0001002a".
    std::swprintf(prefix, std::size(prefix), L"\\StringFileInfo\\%4.4x%4.4x\\", entry[0], entry[1]);
    return prefix + stringName;
}

}  // namespace

std::wstring ReadVersionNumber(const std::wstring& fileName, const std::wstring& stringName) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> versionInfo(size);
    if (!::GetFileVersionInfoW(fileName.c_str(), 0, size, versionInfo.data())) throw Win32Error(L"GetFileVersionInfoW");

    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(versionInfo.data(), StringSubBlock(versionInfo.data(), stringName).c_str(), &value, &length) || !value)
        return {};
    const auto* text = static_cast<const wchar_t*>(value);
    // The length is in characters and may count the terminator; wcsnlen stops at the first null
    // inside it.
    return VersionNumberFromText(std::wstring_view(text, ::wcsnlen(text, length)));
}

}  // namespace kelvane
