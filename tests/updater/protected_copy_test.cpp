// The protected copy of the installer: made in a folder of its own that only the system and
// administrators may change, started from there and removed afterwards with all it holds.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/special_folder.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "tests/updater/updater_run_fixture.h"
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
