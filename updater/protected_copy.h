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
    // Makes a new folder under a random name directly in the common program-data folder, taking
    // another name when one exists (never adjusting a folder somebody made first), and copies the
    // open installer into it under fileName, computing the digest over exactly the bytes copied.
    // Raises a DisplayableError with a line for the console.
    ProtectedInstallerCopy(HANDLE installer, const std::wstring& fileName, DigestAlgorithm algorithm);
    // Removes the copy and its folder, or marks them for removal at the next restart when the
    // installer still runs.
    ~ProtectedInstallerCopy();
    ProtectedInstallerCopy(const ProtectedInstallerCopy&) = delete;
    ProtectedInstallerCopy& operator=(const ProtectedInstallerCopy&) = delete;

    const std::wstring& folder() const noexcept { return folder_; }
    const std::wstring& program() const noexcept { return program_; }
    const std::wstring& digest() const noexcept { return digest_; }

private:
    std::wstring folder_;
    std::wstring program_;
    std::wstring digest_;
};

}  // namespace kelvane
