#include "updater/protected_copy.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shlobj.h>

#include <array>

#include "common/b2info.h"
#include "common/errors.h"
#include "common/file_digest.h"
#include "common/win32_error.h"
#include "updater/updater_messages.h"

namespace kelvane {
namespace {

// Enough tries that only a folder nobody can create in ends them.
constexpr int kFolderNameTries = 100;

std::wstring RandomFolderName() {
    std::array<UCHAR, 8> bytes{};
    if (::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
        throw DisplayableError(messages::kInstallerNotCopied);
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
    throw DisplayableError(messages::kInstallerNotCopied);
}

// Removed now, or at the next restart when the running installer holds it.
void RemoveOrMarkForRestart(const std::wstring& path, bool isFolder) {
    const bool removed = isFolder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND) ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

}  // namespace

UniqueLocalMemory ProtectedFolderDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1, &descriptor, nullptr))
        throw Win32Error(L"ConvertStringSecurityDescriptorToSecurityDescriptorW");
    return UniqueLocalMemory(descriptor);
}

ProtectedInstallerCopy::ProtectedInstallerCopy(HANDLE installer, const std::wstring& fileName, DigestAlgorithm algorithm)
    : folder_(CreateProtectedFolder()), program_(folder_ + L"\\" + fileName) {
    try {
        const UniqueFile copy(
            ::CreateFileW(program_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!copy) throw Win32Error(L"CreateFileW");
        digest_ = DigestWhileCopying(installer, copy.get(), algorithm);
    } catch (...) {
        RemoveOrMarkForRestart(program_, false);
        RemoveOrMarkForRestart(folder_, true);
        throw DisplayableError(messages::kInstallerNotCopied);
    }
}

ProtectedInstallerCopy::~ProtectedInstallerCopy() {
    RemoveOrMarkForRestart(program_, false);
    RemoveOrMarkForRestart(folder_, true);
}

}  // namespace kelvane
