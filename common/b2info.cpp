/*
 * Wraps the Windows services the plug-in and the updater share: the system version, starting
 * programs elevated or directly, reading a named string from a file's version resource, special
 * folders and this module's path. The launch functions return a UniqueHandleObject that owns the
 * started process's handle, or an empty one on failure. Version strings are looked up under the
 * resource's first language and code page, and module lookups use the address of this code to find
 * the module that holds it.
 */
#include "common/b2info.h"

#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <vector>

#include "common/code_page_text.h"
#include "common/version_number.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI
constexpr ULONG kLaunchMask = 0x540;
// Ties the numeric mask to the named flags, so the build fails if either one changes.
static_assert(kLaunchMask == (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI));

constexpr DWORD kModulePathCapacity = 260;
constexpr DWORD kSpecialFolderCapacity = 261;

// The text of a buffer up to its first null character, at most capacity characters.
std::wstring UpToNull(const wchar_t* text, size_t capacity) { return std::wstring(text, ::wcsnlen(text, capacity)); }

// "\StringFileInfo\llllcccc\name" for the first language and code page of the resource.
std::wstring StringSubBlock(const void* versionInfo, const std::wstring& stringName) {
    void* translation = nullptr;
    UINT length = 0;
    // The translation value is read in bytes; it needs at least one language and code-page pair of
    // two WORDs, or 4 bytes.
    if (!::VerQueryValueW(versionInfo, L"\\VarFileInfo\\Translation", &translation, &length)) throw Win32Error(L"VerQueryValueW");
    if (length < 2 * sizeof(WORD)) throw Win32Error(L"VerQueryValueW", ERROR_RESOURCE_TYPE_NOT_FOUND);
    const auto* entry = static_cast<const WORD*>(translation);
    wchar_t prefix[40];
    // Each WORD becomes four lower-case hex digits: language 0x0411 with code page 0x04B0 gives
    // "\StringFileInfo\041104b0\".
    std::swprintf(prefix, std::size(prefix), L"\\StringFileInfo\\%4.4x%4.4x\\", entry[0], entry[1]);
    return prefix + stringName;
}

}  // namespace

bool IsVistaOrLater() noexcept {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = ::GetVersionExW(&info);
#pragma GCC diagnostic pop
    // A failed query counts as not Vista; a major version above 5 means 6 or later.
    return known && info.dwMajorVersion > 5;
}

SHELLEXECUTEINFOW ElevatedLaunchRecord(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept {
    SHELLEXECUTEINFOW record{};
    record.cbSize = sizeof record;
    record.fMask = kLaunchMask;
    record.hwnd = owner;
    // "runas" asks for elevation on version 6 and later; earlier systems get a plain "open".
    record.lpVerb = IsVistaOrLater() ? L"runas" : L"open";
    // The record keeps pointers into program and parameters, so both strings must outlive every
    // use of the record.
    record.lpFile = program.c_str();
    record.lpParameters = parameters.c_str();
    record.nShow = SW_SHOWNORMAL;
    return record;
}

UniqueHandleObject RunElevated(HWND owner, const std::wstring& program, const std::wstring& parameters) noexcept {
    SHELLEXECUTEINFOW record = ElevatedLaunchRecord(owner, program, parameters);
    // Failure gives an empty handle, not an exception; the function is noexcept.
    if (!::ShellExecuteExW(&record)) return {};
    // SEE_MASK_NOCLOSEPROCESS in the mask asks the system to fill hProcess; the returned object
    // now owns it.
    return UniqueHandleObject(record.hProcess);
}

UniqueHandleObject StartProgram(const std::wstring& program, const std::wstring& parameters, const std::wstring& workingFolder,
                                DWORD creationFlags, const std::wstring* environment) noexcept {
    // Building the command line can throw on allocation, and the catch turns that into an empty
    // handle to keep the function noexcept.
    try {
        // CreateProcessW may write into the command line it is given.
        std::wstring commandLine = L"\"" + program + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // The environment block is wide text, so CREATE_UNICODE_ENVIRONMENT is added whenever one
        // is passed.
        void* block = environment ? const_cast<wchar_t*>(environment->c_str()) : nullptr;
        if (environment) creationFlags |= CREATE_UNICODE_ENVIRONMENT;
        // For program C:\a b\x.exe and parameters /s, the command line is "C:\a b\x.exe" /s, with
        // the quotes keeping the space in the path together.
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags, block,
                              workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started))
            return {};
        ::CloseHandle(started.hThread);
        // The thread handle is already closed, so only the process handle is returned.
        return UniqueHandleObject(started.hProcess);
    } catch (...) {
        return {};
    }
}

std::wstring ReadVersionNumber(const std::wstring& fileName, const std::wstring& stringName) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
    // Zero means the file has no version resource or cannot be read; that gives empty text rather
    // than an error.
    if (size == 0) return {};
    std::vector<BYTE> versionInfo(size);
    if (!::GetFileVersionInfoW(fileName.c_str(), 0, size, versionInfo.data())) throw Win32Error(L"GetFileVersionInfoW");

    void* value = nullptr;
    UINT length = 0;
    // A missing string name gives empty text.
    if (!::VerQueryValueW(versionInfo.data(), StringSubBlock(versionInfo.data(), stringName).c_str(), &value, &length) || !value)
        return {};
    const auto* text = static_cast<const wchar_t*>(value);
    // The length is in characters and may count the terminator; wcsnlen stops at the first null
    // within it.
    return VersionNumberFromText(std::wstring_view(text, ::wcsnlen(text, length)));
}

std::wstring GetSpecialFolder(int csidl) {
    wchar_t buffer[kSpecialFolderCapacity] = {};
    // On failure the buffer is cleared, so the result is just "\".
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) buffer[0] = L'\0';
    std::wstring folder = UpToNull(buffer, kSpecialFolderCapacity);
    // Adds a trailing backslash when it is missing: "C:\Data" becomes "C:\Data\".
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
}

namespace {
// Passes this function's own address, so the module found is the one holding this code, not the
// process's executable.
HMODULE ModuleOfThisCode(DWORD flags) noexcept {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    return module;
}
}  // namespace

bool IsExistingFile(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProcessExecutablePath() {
    // Starts at MAX_PATH and doubles after each truncated result: 260, then 520, then 1040.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw Win32Error(L"GetModuleFileNameW");
        // A length equal to the buffer size means the path was truncated; only a shorter one is
        // complete.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Pinning keeps the module loaded until the process ends, whatever FreeLibrary calls follow.
void PinThisModule() noexcept { ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_PIN); }

std::wstring GetModulePath() {
    // The unchanged reference count means no FreeLibrary is owed for this handle.
    const HMODULE module = ModuleOfThisCode(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    wchar_t buffer[kModulePathCapacity] = {};
    ::GetModuleFileNameW(module, buffer, kModulePathCapacity);
    // A round trip through the ANSI code page, which turns characters that page cannot hold into
    // its default character.
    return ToWide(ToCodePage(UpToNull(buffer, kModulePathCapacity), CP_ACP), CP_ACP);
}

}  // namespace kelvane
