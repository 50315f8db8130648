// The installer as the elevated part runs it: a copy in a folder of this run's own that only
// administrators and the system can touch, so that no program of the user can swap the file,
// replace its folder by a junction or plant a library beside it between the check and the start.
#pragma once

#include <windows.h>

#include <string>

#include "common/digest_text.h"
#include "common/unique_handle.h"

namespace kelvane {

// The folder's security descriptor: owner Administrators, a protected list that grants SYSTEM and
// Administrators full control, inherited by what it holds, and nothing to anybody else.
inline constexpr wchar_t kProtectedFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The descriptor of kProtectedFolderSddl, as CreateDirectoryW is given it. Raises a Win32Error.
UniqueLocalMemory ProtectedFolderDescriptor();

class ProtectedInstallerCopy {
public:
    // Refuses a fileName that is no usable installer file name (IsUsableInstallerFileName) before
    // anything is made. Then makes a new folder under a random name directly in the common
    // program-data folder, taking another name when one exists (never adjusting a folder somebody
    // made first), copies the open installer into it under fileName, computing the digest over
    // exactly the bytes copied, confirms from the file system that the copy lies directly in that
    // folder, and makes the installer's temp folder beside it. Raises a DisplayableError with a
    // line for the console, having removed only what it made: the folder, and the file only when
    // it created it.
    ProtectedInstallerCopy(HANDLE installer, const std::wstring& fileName, DigestAlgorithm algorithm);
    // Removes the copy, the temp folder with whatever the installer left there, and the folder, or
    // marks what stays for removal at the next restart when the installer still runs.
    ~ProtectedInstallerCopy();
    ProtectedInstallerCopy(const ProtectedInstallerCopy&) = delete;
    ProtectedInstallerCopy& operator=(const ProtectedInstallerCopy&) = delete;

    const std::wstring& folder() const noexcept { return folder_; }
    const std::wstring& program() const noexcept { return program_; }
    const std::wstring& digest() const noexcept { return digest_; }
    // Inside folder(): the installer's TEMP and TMP.
    const std::wstring& temporaryFolder() const noexcept { return temporaryFolder_; }

private:
    std::wstring folder_;
    std::wstring program_;
    std::wstring temporaryFolder_;
    std::wstring digest_;
};

}  // namespace kelvane
