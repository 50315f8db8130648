#include "updater/protected_copy.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shlobj.h>

#include <array>

#include "common/errors.h"
#include "common/file_digest.h"
#include "common/installer_file_name.h"
#include "common/special_folder.h"
#include "common/win32_error.h"
#include "updater/protected_copy_rules.h"
#include "updater/updater_messages.h"

namespace kelvane {
namespace {

// Enough tries that only a folder nobody can create in ends them.
constexpr int kFolderNameTries = 100;
// No installer's name: those end in ".exe".
constexpr wchar_t kTemporaryFolderName[] = L"Temp";

[[noreturn]] void RefuseCopy() { throw DisplayableError(messages::kInstallerNotCopied); }

std::wstring RandomFolderName() {
    std::array<UCHAR, 8> bytes{};
    if (::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
        RefuseCopy();
    return L"Kelvane-" + UpperHexText(bytes);
}

// A new folder of this run's own, made with its access list in one step.
std::wstring CreateProtectedFolder() {
    const UniqueLocalMemory descriptor = ProtectedFolderDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    const std::wstring parent = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    for (int attempt = 0; attempt < kFolderNameTries; ++attempt) {
        const std::wstring folder = parent + RandomFolderName();
        if (::CreateDirectoryW(folder.c_str(), &attributes)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    RefuseCopy();
}

// Removed now, or at the next restart when the running installer holds it.
void RemoveOrMarkForRestart(const std::wstring& path, bool isFolder) {
    const bool removed = isFolder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    const DWORD error = ::GetLastError();
    if (!removed && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The folder with whatever is in it, contents first. A link inside is removed as the entry it
// is, never followed out of the folder.
void RemoveTreeOrMarkForRestart(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE first =
        ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (first != INVALID_HANDLE_VALUE) {
        const UniqueFind search(first);
        do {
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + entry.cFileName;
            const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            if (isFolder && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTreeOrMarkForRestart(path);
            else
                RemoveOrMarkForRestart(path, isFolder);
        } while (::FindNextFileW(search.get(), &entry));
    }
    RemoveOrMarkForRestart(folder, true);
}

// The path the file system gives for an open file or folder, whatever name led to it.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) RefuseCopy();
        if (length < path.size()) return path.substr(0, length);
        path.resize(length);
    }
}

std::wstring FinalFolderPath(const std::wstring& folder) {
    const UniqueFile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) RefuseCopy();
    return FinalPath(handle.get());
}

// Copies the installer to program, which this run creates and which must lie directly in folder.
// On any failure the file it created, and only that one, is removed through its handle.
std::wstring CopyInto(HANDLE installer, const std::wstring& program, const std::wstring& folder, DigestAlgorithm algorithm) {
    const UniqueFile copy(
        ::CreateFileW(program.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy) RefuseCopy();  // nothing was created that could be removed
    try {
        std::wstring digest = DigestWhileCopying(installer, copy.get(), algorithm);
        if (!LiesDirectlyIn(FinalFolderPath(folder), FinalPath(copy.get()))) RefuseCopy();
        return digest;
    } catch (...) {
        FILE_DISPOSITION_INFO removal{TRUE};
        ::SetFileInformationByHandle(copy.get(), FileDispositionInfo, &removal, sizeof removal);
        throw;
    }
}

}  // namespace

UniqueLocalMemory ProtectedFolderDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1, &descriptor, nullptr))
        throw Win32Error(L"ConvertStringSecurityDescriptorToSecurityDescriptorW");
    return UniqueLocalMemory(descriptor);
}

ProtectedInstallerCopy::ProtectedInstallerCopy(HANDLE installer, const std::wstring& fileName, DigestAlgorithm algorithm) {
    // The arguments' check refused such a name already; the copy's path is built from it, so it
    // is judged again where it is used.
    if (!IsUsableInstallerFileName(fileName)) RefuseCopy();
    folder_ = CreateProtectedFolder();
    program_ = folder_ + L"\\" + fileName;
    temporaryFolder_ = folder_ + L"\\" + kTemporaryFolderName;
    try {
        // Made inside the new folder, it inherits its access list.
        if (!::CreateDirectoryW(temporaryFolder_.c_str(), nullptr)) RefuseCopy();
        digest_ = CopyInto(installer, program_, folder_, algorithm);
    } catch (...) {
        RemoveOrMarkForRestart(temporaryFolder_, true);
        RemoveOrMarkForRestart(folder_, true);
        RefuseCopy();
    }
}

ProtectedInstallerCopy::~ProtectedInstallerCopy() {
    try {
        RemoveOrMarkForRestart(program_, false);
        RemoveTreeOrMarkForRestart(temporaryFolder_);
        RemoveOrMarkForRestart(folder_, true);
    } catch (...) {
        // Only memory can run out here; what stays lies in a folder nobody else can touch.
    }
}

}  // namespace kelvane
