// The protected copy of the installer: made in a folder of its own that only the system and
// administrators may change, started from there and removed afterwards with all it holds.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/code_page_text.h"
#include "common/errors.h"
#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "tests/updater/elevated_part_fixture.h"
#include "updater/protected_copy.h"

namespace kelvane::testing_updater {
namespace {

std::wstring InstallerDigestOf(const std::wstring& path) {
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file ? DigestOfOpenFile(file.get(), DigestAlgorithm::Sha256) : L"";
}

TEST(ProtectedFolder, TheDescriptorIsBuiltAsIntended) {
    const UniqueLocalMemory descriptor = ProtectedFolderDescriptor();
    wchar_t* text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.get(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    const UniqueLocalMemory owner(text);
    // Owner Administrators; a protected list: SYSTEM and Administrators full control, inherited
    // by files and folders; no entry for Users or anybody else.
    EXPECT_STREQ(text, L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

// The folders of protected copies in the common program-data folder.
std::vector<std::wstring> ProtectedFolders() {
    std::vector<std::wstring> folders;
    WIN32_FIND_DATAW entry;
    const HANDLE first = ::FindFirstFileW((GetSpecialFolder(CSIDL_COMMON_APPDATA) + L"Kelvane-*").c_str(), &entry);
    if (first == INVALID_HANDLE_VALUE) return folders;
    const UniqueFind search(first);
    do folders.push_back(entry.cFileName);
    while (::FindNextFileW(search.get(), &entry));
    return folders;
}

// The layout of a mount point's reparse data, which the system's user-mode headers leave out.
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    wchar_t names[1];
};

bool SetMountPoint(const std::wstring& link, const std::wstring& target) {
    const UniqueFile folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::wstring substitute = L"\\??\\" + target;
    std::vector<BYTE> data(offsetof(MountPointData, names) + (substitute.size() + 1 + target.size() + 1) * sizeof(wchar_t));
    auto* mountPoint = reinterpret_cast<MountPointData*>(data.data());
    mountPoint->tag = IO_REPARSE_TAG_MOUNT_POINT;
    mountPoint->dataLength = static_cast<WORD>(data.size() - offsetof(MountPointData, substituteNameOffset));
    mountPoint->substituteNameLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    mountPoint->printNameOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    mountPoint->printNameLength = static_cast<WORD>(target.size() * sizeof(wchar_t));
    std::memcpy(mountPoint->names, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(mountPoint->names + substitute.size() + 1, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    return folder && ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                       nullptr, 0, &returned, nullptr);
}

// An empty folder made a junction, as "mklink /J" does.
bool MakeJunctionBySystem(const std::wstring& link, const std::wstring& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    if (SetMountPoint(link, target)) return true;
    ::RemoveDirectoryW(link.c_str());
    return false;
}

// Wine makes no junction (FSCTL_SET_REPARSE_POINT is not supported, "mklink /J" fails and
// CreateSymbolicLinkW makes nothing), but shows a symbolic link of the Unix file system as a
// folder that is a reparse point: made by the Unix program, which Wine starts by its path.
std::wstring UnixPath(const std::wstring& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixFileName ? unixFileName(path.c_str()) : nullptr;
    if (!name) return L"";
    const std::wstring wide = ToWide(name, CP_UTF8);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return wide;
}

// Wine hands back no process that could be waited for: the caller waits for what it does.
bool StartUnixProgram(std::wstring commandLine) {
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    if (started.hThread) ::CloseHandle(started.hThread);
    if (started.hProcess) ::CloseHandle(started.hProcess);
    return true;
}

bool WaitForAttributes(const std::wstring& path, bool present) {
    for (DWORD waited = 0; waited < 10000; waited += 20) {
        if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
        ::Sleep(20);
    }
    return false;
}

// A junction at link to the folder target, or where the system makes none, a link that it shows
// as one. False when neither can be made.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (MakeJunctionBySystem(link, target)) return true;
    const size_t separator = link.find_last_of(L'\\');
    const std::wstring linkFolder = UnixPath(link.substr(0, separator));
    const std::wstring targetPath = UnixPath(target);
    if (linkFolder.empty() || targetPath.empty() ||
        !StartUnixProgram(L"Z:\\bin\\ln -s \"" + targetPath + L"\" \"" + linkFolder + L"/" + link.substr(separator + 1) +
                          L"\"") ||
        !WaitForAttributes(link, true))
        return false;
    return ::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT;
}

// What a clean-up leaves where the system cannot remove such a link (Wine), removed by the test.
void RemoveLeftLink(const std::wstring& folder, const std::wstring& link) {
    if (::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES && !::RemoveDirectoryW(link.c_str()) &&
        StartUnixProgram(L"Z:\\bin\\rm \"" + UnixPath(link) + L"\""))
        WaitForAttributes(link, false);
    ::RemoveDirectoryW((folder + L"\\Temp").c_str());
    ::RemoveDirectoryW(folder.c_str());
}

class ProtectedCopy : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteBytes(source_ / L"bk270.exe", "MZ the installer");
        testing::WriteBytes(victim_, "a file of somebody's");
    }
    void TearDown() override { ::DeleteFileW(victim_.c_str()); }

    UniqueFile OpenInstaller(DWORD access = GENERIC_READ) const {
        return UniqueFile(
            ::CreateFileW((source_ / L"bk270.exe").c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    // The message the copy stopped with, or "(made)".
    static std::wstring Refusal(HANDLE installer, const std::wstring& name) {
        try {
            const ProtectedInstallerCopy copy(installer, name, DigestAlgorithm::Sha256);
            return L"(made)";
        } catch (const DisplayableError& error) {
            return error.message();
        }
    }

    const ScratchFolder source_;
    // Where "bk/../bk-victim.exe" leads from a folder of the common program-data folder.
    const std::wstring victim_ = GetSpecialFolder(CSIDL_COMMON_APPDATA) + L"bk-victim.exe";
};

TEST_F(ProtectedCopy, IsMadeInAFolderOfItsOwnWithTheInstallersTempFolderAndRemovedWithEverythingInIt) {
    const std::vector<std::wstring> before = ProtectedFolders();
    std::wstring folder;
    {
        const UniqueFile installer = OpenInstaller();
        const ProtectedInstallerCopy copy(installer.get(), L"bk270.exe", DigestAlgorithm::Sha256);
        folder = copy.folder();
        EXPECT_EQ(copy.program(), folder + L"\\bk270.exe");
        EXPECT_EQ(copy.temporaryFolder(), folder + L"\\Temp");
        EXPECT_EQ(testing::ReadBytes(copy.program()), "MZ the installer");
        EXPECT_EQ(copy.digest(), InstallerDigestOf(source_ / L"bk270.exe"));
        // What an installer leaves in its temp folder, a folder of its own included.
        ASSERT_TRUE(::CreateDirectoryW((copy.temporaryFolder() + L"\\helpers").c_str(), nullptr));
        testing::WriteBytes(copy.temporaryFolder() + L"\\helpers\\helper.dll", "MZ");
    }
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the copy's folder is left";
    EXPECT_EQ(ProtectedFolders(), before);
}

// An installer, or whatever it ran, may leave a junction in its temp folder: the elevated
// clean-up removes the link and never what it leads to.
TEST_F(ProtectedCopy, TheCleanUpFollowsNoLinkOutOfTheTempFolder) {
    const ScratchFolder elsewhere;
    testing::WriteBytes(elsewhere / L"keep.txt", "somebody's file");
    std::wstring folder;
    std::wstring link;
    {
        const UniqueFile installer = OpenInstaller();
        const ProtectedInstallerCopy copy(installer.get(), L"bk270.exe", DigestAlgorithm::Sha256);
        folder = copy.folder();
        link = copy.temporaryFolder() + L"\\link";
        ASSERT_TRUE(MakeFolderLink(link, elsewhere.path()));
        ASSERT_EQ(testing::ReadBytes(link + L"\\keep.txt"), "somebody's file") << "the link leads elsewhere";
    }
    EXPECT_EQ(testing::ReadBytes(elsewhere / L"keep.txt"), "somebody's file");
    RemoveLeftLink(folder, link);
}

TEST_F(ProtectedCopy, ANameThatWouldLeaveItsFolderIsRefusedBeforeAnythingIsMadeOrRemoved) {
    const std::vector<std::wstring> before = ProtectedFolders();
    const UniqueFile installer = OpenInstaller();
    for (const wchar_t* name :
         {L"bk/../bk-victim.exe", L"bk\\..\\bk-victim.exe", L"bk-victim.exe:x", L"bk270.exe.", L"..", L"CON.exe", L"bk/x.exe"}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_EQ(Refusal(installer.get(), name),
                  L"インストーラーを保護されたフォルダーにコピーできませんでした。インストールを中止しました。");
        EXPECT_EQ(testing::ReadBytes(victim_), "a file of somebody's");
    }
    EXPECT_EQ(ProtectedFolders(), before) << "a folder was left";
}

TEST_F(ProtectedCopy, ACopyThatFailsTakesOnlyWhatItMadeWithIt) {
    const std::vector<std::wstring> before = ProtectedFolders();
    // Open without the right to read: the file is created, then the copy fails.
    const UniqueFile unreadable = OpenInstaller(FILE_READ_ATTRIBUTES);
    ASSERT_TRUE(unreadable);

    EXPECT_EQ(Refusal(unreadable.get(), L"bk270.exe"),
              L"インストーラーを保護されたフォルダーにコピーできませんでした。インストールを中止しました。");
    EXPECT_EQ(ProtectedFolders(), before) << "the copy or its folder was left";
    EXPECT_EQ(testing::ReadBytes(source_ / L"bk270.exe"), "MZ the installer");
    EXPECT_EQ(testing::ReadBytes(victim_), "a file of somebody's");
}

TEST_F(UpdaterRunTest, RunsTheCheckedBytesFromAProtectedCopyAndRemovesItAfterwards) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const std::wstring checkedDigest = InstallerDigest(DigestAlgorithm::Sha256);
    bool swapped = false;
    const auto swapTheUsersFile = [&] {
        ASSERT_TRUE(WaitForOutput(Lines({L"Becky!を終了中です..."})));
        // A program of the user's own, in the checked file's place before the installer starts.
        swapped = ::DeleteFileW(Installer().c_str()) && ::CopyFileW(WinePath(NEW_HOST_PATH).c_str(), Installer().c_str(), FALSE);
    };

    const KelvanewRun run = RunElevatedPart(
        UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false, checkedDigest), swapTheUsersFile);

    EXPECT_TRUE(swapped);
    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(InstallerReceived(), "");
    const auto [program, workingFolder] = InstallerStarted();
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    EXPECT_EQ(workingFolder.substr(0, workingFolder.find_last_not_of(L'\\') + 1), folder);
    EXPECT_EQ(program.substr(folder.size()), L"\\bk270.exe");
    const std::wstring commonData = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    EXPECT_EQ(folder.substr(0, commonData.size() + 8), commonData + L"Kelvane-") << ToUtf8(folder);
    // The installer unpacked into a temp folder of the protected one, and left a file there.
    EXPECT_EQ(InstallerTempFolders(), std::make_pair(folder + L"\\Temp", folder + L"\\Temp"));
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the copy's folder is left";
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the swapped file was started";
}

}  // namespace
}  // namespace kelvane::testing_updater
