// Kelvanew end to end under Wine with the stand-in host and installer: the console bytes it
// writes, the standard input it reads, and what it does to the installed host.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <functional>
#include <initializer_list>
#include <vector>

#include "build_settings.h"
#include "common/b2info.h"
#include "common/code_page_text.h"
#include "common/digest_text.h"
#include "common/environment_variable.h"
#include "common/errors.h"
#include "common/file_digest.h"
#include "common/host_location.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"
#include "tests/support/test_publisher.h"
#include "tests/updater/updater_run_fixture.h"
#include "updater/protected_copy.h"

namespace kelvane::testing_updater {
namespace {

TEST(ConsoleLines, AreShiftJisWithCrLf) {
    EXPECT_EQ(kPause,
              "\r\n\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\r\n");
}

TEST_F(UpdaterRunTest, WithoutAnInstallerEndsWithNothingToDo) {
    struct Case {
        const char* name;
        const wchar_t* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"the unelevated part, without arguments", L"", ""},
        {"the elevated part, with empty ones", L"\"\" \"\" \"\" \"\" \"\" --elevated-part", "Kelvane\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KelvanewRun run = RunKelvanew(c.arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.inputConsumed, 0);
        EXPECT_EQ(run.exitCode, 0u);
    }
}

TEST_F(UpdaterRunTest, RefusesWrongArgumentsWithAPauseThatReadsOneLine) {
    struct Case {
        const char* name;
        const wchar_t* installerName;
        enum { Nothing, File, Folder } placed;
        const wchar_t* arguments;  // %I: the installer path
        const wchar_t* message;
    };
    const Case cases[] = {
        {"missing installer", L"bk270.exe", Case::Nothing, L"\"%I\" \"D1\" install", L"ファイル(%I)が見つかりません。"},
        {"folder as installer", L"bk270.exe", Case::Folder, L"\"%I\" \"D1\" install", L"ファイル(%I)が見つかりません。"},
        {"upper-case name", L"BK270.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"wrong command word", L"bk270.exe", Case::File, L"\"%I\" \"D1\" Install", L"使い方が間違っています。"},
        {"empty digest", L"bk270.exe", Case::File, L"\"%I\" \"\" install S", L"使い方が間違っています。"},
        {"lower-case installer digest", L"bk270.exe", Case::File,
         L"\"%I\" \"D1\" install \"\" \"d41d8cd98f00b204e9800998ecf8427e\"", L"使い方が間違っています。"},
        {"installer digest of no algorithm", L"bk270.exe", Case::File, L"\"%I\" \"D1\" install S ABCDEF",
         L"使い方が間違っています。"},
        // Names that would lead the protected copy out of its folder, or name another file there.
        {"a name behind a slash and ..", L"bk/../bk270.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a name in a folder behind a slash", L"bk/x.exe", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"an alternate stream", L"bk270.exe:x", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a trailing dot", L"bk270.exe.", Case::File, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
        {"a device name", L"CON.exe", Case::Nothing, L"\"%I\" \"D1\" install", L"ファイル(%I)が違います。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder download;
        ::CreateDirectoryW((download / L"bk").c_str(), nullptr);
        const std::wstring installer = download / c.installerName;
        if (c.placed == Case::File) testing::WriteBytes(installer, "MZ");
        if (c.placed == Case::Folder) ::CreateDirectoryW(installer.c_str(), nullptr);

        // The unelevated part refuses before anybody is asked for rights; the elevated part
        // trusts none of its checks and refuses as well.
        const std::wstring arguments = Replaced(c.arguments, L"%I", installer);
        const std::string lines = Lines({L"Kelvane", Replaced(c.message, L"%I", installer)});
        ExpectStopped(RunKelvanew(arguments), lines, 0);
        ExpectStopped(RunElevatedPart(arguments), lines);
    }
}

TEST_F(UpdaterRunTest, TheElevatedPartClosesTheHostInstallsAndVerifiesButNeverStartsIt) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());

    const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), FileDigest(WinePath(NEW_HOST_PATH), false), false,
                                                                 InstallerDigest(DigestAlgorithm::Md5)));

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.inputConsumed, 0);
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
    ::Sleep(3000);
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the elevated part started a host";
}

TEST_F(UpdaterRunTest, TheUnelevatedPartStartedAsThePlugInDoesRestartsTheHostItself) {
    struct Case {
        const char* name;
        bool silent;
        bool withInstallerDigest;
        const char* received;  // by the installer
    };
    const Case cases[] = {
        {"from an older plug-in, without an installer digest", true, false, "s\n"},
        {"with the installer digest, not silent", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller();
        ::DeleteFileW((folder_ / L"transcript.txt").c_str());
        const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
        ASSERT_TRUE(WaitForHostWindow());
        const std::wstring newHostDigest = FileDigest(WinePath(NEW_HOST_PATH), false);

        // Written as the plug-in writes it, or as older plug-ins did.
        const std::string transcript =
            RunAsThePlugInDoes(c.withInstallerDigest ? UpdaterParameterText(Installer(), newHostDigest, c.silent,
                                                                            InstallerDigest(DigestAlgorithm::Md5))
                                                     : L"\"" + Installer() + L"\" \"" + newHostDigest + L"\" install S");

        EXPECT_EQ(transcript, InstalledLines() + Lines({L"Becky!を起動中です..."}));
        EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
        EXPECT_EQ(InstallerReceived(), c.received);
        EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
        EXPECT_TRUE(WaitForHostWindow()) << "the new host was not started";
        EXPECT_EQ(ReportedParent(HostReport()), unelevatedPartId_) << HostReport();
        EndRunningHosts();
    }
}

TEST_F(UpdaterRunTest, TheUnelevatedPartRestartsNoHostAfterAnyOtherEndingOfTheElevatedPart) {
    struct Case {
        const char* name;
        DWORD exitValue;  // the elevated part is ended with, in its pause
    };
    const Case cases[] = {
        {"stopped", kStoppedExitValue},
        {"ended with 0", 0},
        {"crashed", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller(L"damage");
        ::DeleteFileW((folder_ / L"transcript.txt").c_str());
        const auto endInThePause = [&] {
            const std::wstring transcript = folder_ / L"transcript.txt";
            for (DWORD waited = 0; waited < kHangGuardMs; waited += 50) {
                if (::GetFileAttributesW(transcript.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    testing::ReadBytes(transcript).ends_with(kPause))
                    break;
                ::Sleep(50);
            }
            EXPECT_TRUE(EndElevatedPart(c.exitValue));
        };

        const std::string transcript = RunAsThePlugInDoes(
            L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install", endInThePause);

        EXPECT_EQ(
            transcript,
            InstalledLines() + Lines({L"MD5が一致しませんでした。", L"Becky!を起動せずに調査する事をお勧めします。"}) + kPause);
        ::Sleep(2000);
        EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "a host was started";
        EXPECT_EQ(HostReport(), "");
    }
}

TEST_F(UpdaterRunTest, TheUnelevatedPartTellsAHostThatDoesNotStartOnItsConsole) {
    RegisterHost();
    testing::WriteBytes(Host(), "no program");
    PlaceInstaller(L"fail");  // leaves the host as it is
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", (folder_ / L"transcript.txt").c_str());

    const KelvanewRun run = RunKelvanew(L"\"" + Installer() + L"\" \"" + FileDigest(Host(), false) + L"\" install");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", nullptr);
    const std::string told = Lines({L"Kelvane", L"Becky!の起動に失敗しました。"}) + kPause;
    EXPECT_EQ(testing::ReadBytes(folder_ / L"transcript.txt"), InstalledLines() + Lines({L"Becky!を起動中です..."}) + told);
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), told.size())), told);
    EXPECT_EQ(run.inputConsumed, kFirstInputLine);
}

TEST_F(UpdaterRunTest, AnAlreadyElevatedUnelevatedPartAsksTheUserToStartTheHost) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject oldHost = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", (folder_ / L"transcript.txt").c_str());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_ELEVATED", L"1");

    // As an older plug-in started it, with "runas" and four arguments.
    const KelvanewRun run =
        RunKelvanew(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install S");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_ELEVATED", nullptr);
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRANSCRIPT", nullptr);
    const std::string told = Lines({L"Kelvane", L"更新が完了しました。Becky!はご自分で起動してください。"}) + kPause;
    EXPECT_EQ(testing::ReadBytes(folder_ / L"transcript.txt"), InstalledLines() + Lines({L"Becky!を起動中です..."}) + told);
    EXPECT_EQ(run.inputConsumed, kFirstInputLine);
    EXPECT_EQ(::WaitForSingleObject(oldHost.get(), 0), WAIT_OBJECT_0) << "the old host still runs";
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");
    ::Sleep(2000);
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "the host was started with the updater's rights";
}

TEST_F(UpdaterRunTest, StopsBeforeClosingTheHostWhenTheInstallerIsNotTheOneDownloaded) {
    PlaceOldHost();
    RegisterHost();
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    struct Case {
        const char* name;
        DigestAlgorithm algorithm;
        bool swapAfterTheDigest;  // else the digest is another file's
    };
    const Case cases[] = {
        {"swapped after the plug-in's check", DigestAlgorithm::Md5, true},
        {"another file's digest", DigestAlgorithm::Md5, false},
        {"swapped, checked by SHA-256", DigestAlgorithm::Sha256, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW((folder_ / L"download\\installer-received.txt").c_str());
        if (c.swapAfterTheDigest)
            PlaceInstaller();
        else
            testing::WriteBytes(Installer(), "another download");
        const std::wstring checkedDigest = InstallerDigest(c.algorithm);
        if (c.swapAfterTheDigest)
            testing::WriteBytes(Installer(), "MZ and something else");
        else
            PlaceInstaller();

        const KelvanewRun run = RunElevatedPart(UpdaterParameterText(Installer(), L"D1", true, checkedDigest));

        ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK",
                                  L"ファイル(" + Installer() + L")の内容がダウンロードした時と違います。",
                                  L"インストールを中止しました。"}));
        EXPECT_EQ(InstallerReceived(), kNotStarted);
        EXPECT_EQ(::WaitForSingleObject(host.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was asked to close";
    }
}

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

TEST_F(UpdaterRunTest, DoesNotStartTheHostWhoseDigestDiffers) {
    struct Case {
        const char* name;
        const wchar_t* installerMode;
        bool lowerCaseDigest;
    };
    const Case cases[] = {
        {"the expected digest in lower case", L"", true},
        {"a host the installer damaged", L"damage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller(c.installerMode);
        std::wstring digest = FileDigest(WinePath(NEW_HOST_PATH), false);
        if (c.lowerCaseDigest)
            for (wchar_t& character : digest) character = static_cast<wchar_t>(std::towlower(character));

        const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"" + digest + L"\" install");

        ExpectStopped(run,
                      InstalledLines() + Lines({L"MD5が一致しませんでした。", L"Becky!を起動せずに調査する事をお勧めします。"}));
        EXPECT_EQ(InstallerReceived(), "") << "no silent flag, no parameter";
        EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr);
    }
}

TEST_F(UpdaterRunTest, ReportsAnInstallerThatDoesNotStart) {
    PlaceOldHost();
    RegisterHost();
    testing::WriteBytes(Installer(), "this is no program");

    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"Becky!のインストーラーの起動に失敗しました。"}));
}

// The updater's test copy waits this long for the host's window and for the installer.
constexpr wchar_t kShortWaitMs[] = L"3000";

TEST_F(UpdaterRunTest, GivesUpWhenOneOfTwoHostsKeepsItsWindowWithoutStartingTheInstaller) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller();
    const UniqueHandleObject closing = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\" --refuse-close");
    ASSERT_TRUE(WaitForHostWindows(2));
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", kShortWaitMs);

    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install S");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", nullptr);
    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"",
                              L"Becky!を終了する事が出来ませんでした。"}));
    EXPECT_EQ(InstallerReceived(), kNotStarted);
    EXPECT_EQ(testing::WaitForExit(closing.get()), 0u);
    EXPECT_EQ(::WaitForSingleObject(host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was ended";
    ::TerminateProcess(host.get(), 0);
    testing::WaitForExit(host.get());
}

TEST_F(UpdaterRunTest, LeavesAnInstallerThatDoesNotEndRunningAndNeitherVerifiesNorRestartsTheHost) {
    PlaceOldHost();
    RegisterHost();
    PlaceInstaller(L"sleep 600000");
    const std::string oldHost = testing::ReadBytes(Host());
    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", kShortWaitMs);

    const KelvanewRun run =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");

    ::SetEnvironmentVariableW(L"KELVANEW_TEST_WAIT_MS", nullptr);
    ExpectStopped(run, Lines({L"Kelvane", Installer() + L"...OK", L"Becky!を終了中です...", L"インストール中です...",
                              L"インストールを行ってください。", L"タイムアウト"}));
    const std::wstring program = InstallerStarted().first;
    EXPECT_TRUE(EndProcessesOf(program)) << "the installer was not left running";
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        EXPECT_NE(PendingRenames().find(folder), std::wstring::npos) << "the running copy's folder is neither gone nor marked";
    }
    EXPECT_EQ(::FindWindowW(kHostWindowClass, nullptr), nullptr) << "a host was started";
    EXPECT_TRUE(testing::ReadBytes(Host()) == oldHost);
}

TEST_F(UpdaterRunTest, ReportsAHostThatCannotBeRead) {
    struct Case {
        const char* name;
        bool registered;
        std::vector<std::wstring> lines;  // %H: the host path
    };
    const Case cases[] = {
        {"no uninstall entry", false, {L"", L"ファイルが開けませんでした。"}},
        {"no host executable", true, {L"%H", L"ファイルが開けませんでした。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveUninstallEntry();
        ::DeleteFileW(Host().c_str());
        if (c.registered) RegisterHost();
        PlaceInstaller(L"fail");  // leaves the host folder as it is

        const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

        std::string expected = InstalledLines();
        for (const std::wstring& line : c.lines) expected += Lines({Replaced(line, L"%H", Host())});
        ExpectStopped(run, expected);
    }
}

TEST_F(UpdaterRunTest, ExpandsOnlyTheSystemFoldersOfTheUninstallEntryAndThoseFromTheSystem) {
    PlaceOldHost();
    const std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
    ASSERT_EQ(Host().substr(0, 2), windows.substr(0, 2)) << "the test's folder is on the system drive";
    const std::wstring onSystemDrive = L"%systemdrive%" + Host().substr(2, Host().size() - 2 - 6) + L"Uninst.exe /U";
    // Read from the environment, this would lead elsewhere.
    const std::wstring systemDrive = EnvironmentVariable(L"SystemDrive");
    ::SetEnvironmentVariableW(L"SystemDrive", L"Q:");
    ::SetEnvironmentVariableW(L"KELVANE_B2", (folder_ / L"B2").c_str());
    const auto setExpandable = [](const std::wstring& value) {
        SetUninstallValue(REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };

    PlaceInstaller();
    setExpandable(onSystemDrive);
    const KelvanewRun found =
        RunElevatedPart(L"\"" + Installer() + L"\" \"" + FileDigest(WinePath(NEW_HOST_PATH), false) + L"\" install");
    EXPECT_EQ(found.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(ReadVersionNumber(Host(), L"FileVersion"), L"02700000");

    PlaceInstaller(L"fail");
    setExpandable(L"%KELVANE_B2%\\Uninst.exe /U");
    const KelvanewRun refused = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");
    ::SetEnvironmentVariableW(L"SystemDrive", systemDrive.c_str());
    ::SetEnvironmentVariableW(L"KELVANE_B2", nullptr);
    ExpectStopped(refused,
                  InstalledLines() +
                      Lines({L"Becky!のアンインストール情報(UninstallString)にシステムのフォルダー以外の環境変数があります。"}));
}

TEST_F(UpdaterRunTest, EndsWithAMessageWhenTheUninstallEntryIsNoText) {
    const DWORD number = 42;
    SetUninstallValue(REG_DWORD, &number, sizeof number);
    PlaceInstaller(L"fail");

    const KelvanewRun run = RunElevatedPart(L"\"" + Installer() + L"\" \"D1\" install");

    ExpectStopped(run, InstalledLines() + Lines({L"Becky!のアンインストール情報(UninstallString)が文字列ではありません。"}));
}

}  // namespace
}  // namespace kelvane::testing_updater

namespace kelvane::testing_updater {
namespace {

// A build that trusts a publisher: the page the plug-in saved beside the installer decides.
class SignedPageTest : public UpdaterRunTest {
protected:
    void SetUp() override {
        UpdaterRunTest::SetUp();
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", publisher_.PublicKeyText().c_str());
        PlaceOldHost();
        RegisterHost();
        PlaceInstaller();
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", nullptr);
        UpdaterRunTest::TearDown();
    }

    std::string PageText(const std::string& version, const std::wstring& hostDigest) const {
        return "ver=" + version + "\r\nb2md5=" + ToUtf8(hostDigest) + "\r\n";
    }
    // Beside the installer, under its name, as the plug-in saves it.
    std::wstring PagePath() const { return Installer() + L".page.txt"; }
    void SavePage(const testing::TestPublisher& signer, const std::string& text) const {
        testing::WriteBytes(PagePath(), signer.Sign(text, ToUtf8(InstallerDigest(DigestAlgorithm::Sha256))));
    }

    testing::TestPublisher publisher_;
    const std::wstring newHostDigest_ = FileDigest(WinePath(NEW_HOST_PATH), false);
};

TEST_F(SignedPageTest, InstallsWhatThePageVouchesFor) {
    SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));

    const KelvanewRun run =
        RunElevatedPart(UpdaterParameterText(Installer(), newHostDigest_, true, InstallerDigest(DigestAlgorithm::Sha256)));

    EXPECT_EQ(run.output, InstalledLines() + Lines({L"Becky!を起動中です..."}));
    EXPECT_EQ(run.exitCode, kHostVerifiedExitValue);
    EXPECT_EQ(InstallerReceived(), "s\n");
}

TEST_F(SignedPageTest, RefusesEachUnvouchedStartBeforeTheHostIsClosed) {
    const UniqueHandleObject host = testing::StartProcess(L"\"" + Host() + L"\"");
    ASSERT_TRUE(WaitForHostWindow());
    const testing::TestPublisher stranger;
    const std::wstring sha256 = InstallerDigest(DigestAlgorithm::Sha256);
    const UtcSeconds now = std::time(nullptr);
    constexpr char kOwnFile[] = "MZ of one's own";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring arguments;
        std::wstring line;
    };
    const std::wstring vouched = UpdaterParameterText(Installer(), newHostDigest_, true, sha256);
    const Case cases[] = {
        {"no page beside the installer", [] {}, vouched,
         L"更新情報(" + PagePath() + L")が読めませんでした。インストールを中止しました。"},
        {"another installer's page beside it",
         [&] {
             testing::WriteBytes(folder_ / L"download\\bk265.exe.page.txt",
                                 publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256)));
         },
         vouched, L"更新情報(" + PagePath() + L")が読めませんでした。インストールを中止しました。"},
        {"an unsigned page", [&] { testing::WriteBytes(PagePath(), PageText("2.70:02700000", newHostDigest_)); }, vouched,
         L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a malformed signature",
         [&] {
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             std::string page = testing::ReadBytes(PagePath());
             page.erase(page.find("sig=") + 4, 2);
             testing::WriteBytes(PagePath(), page);
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"an empty fifth argument", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), newHostDigest_, true, L""), L"使い方が間違っています。"},
        {"an MD5 fifth argument", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), newHostDigest_, true, InstallerDigest(DigestAlgorithm::Md5)),
         L"使い方が間違っています。"},
        {"a page signed by another key", [&] { SavePage(stranger, PageText("2.70:02700000", newHostDigest_)); }, vouched,
         L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a page changed after its signature",
         [&] {
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             std::string page = testing::ReadBytes(PagePath());
             page[5] = '8';
             testing::WriteBytes(PagePath(), page);
         },
         vouched, L"更新情報に信頼できる発行元の署名がありません。インストールを中止しました。"},
        {"a page for another product",
         [&] {
             testing::WriteBytes(PagePath(), publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                             {.serial = 1000,
                                                              .product = L"b2-beta",
                                                              .expires = testing::TestPublisher::CurrentClaims().expires}));
         },
         vouched, L"更新情報が別の製品のためのものです。インストールを中止しました。"},
        {"a page without an expiry",
         [&] {
             testing::WriteBytes(PagePath(), publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                             {.serial = 1000, .product = settings::kProduct}));
         },
         vouched, L"更新情報に必要な項目がありません。インストールを中止しました。"},
        {"an expired page",
         [&] {
             testing::WriteBytes(PagePath(),
                                 publisher_.Sign(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256),
                                                 {.serial = 1000, .product = settings::kProduct, .expires = now - 3600}));
         },
         vouched,
         L"更新情報の有効期限(" + UtcDateText(now - 3600) + L")が過ぎています(今日: " + UtcDateText(now) +
             L")。インストールを中止しました。"},
        {"a page without its serial and product",
         [&] {
             testing::WriteBytes(PagePath(),
                                 publisher_.SignWithClaimLines(PageText("2.70:02700000", newHostDigest_), ToUtf8(sha256)));
         },
         vouched, L"更新情報に必要な項目がありません。インストールを中止しました。"},
        {"a page not newer than the installed host", [&] { SavePage(publisher_, PageText("2.65:02650300", newHostDigest_)); },
         vouched, L"更新情報のBecky!はインストール済みのものより新しくありません。インストールを中止しました。"},
        {"a second argument that differs from the page", [&] { SavePage(publisher_, PageText("2.70:02700000", newHostDigest_)); },
         UpdaterParameterText(Installer(), L"00112233445566778899AABBCCDDEEFF", true, sha256),
         L"更新情報と引数のBecky!のMD5が一致しません。インストールを中止しました。"},
        {"a file of one's own beside a genuine page",
         [&] {
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             testing::WriteBytes(Installer(), kOwnFile);
         },
         UpdaterParameterText(Installer(), newHostDigest_, true, sha256),
         Installer() + L"...OK\r\nファイル(" + Installer() +
             L")の内容がダウンロードした時と違います。\r\nインストールを中止しました。"},
        // The installer must have the page's SHA-256, not the one its caller names.
        {"a file of one's own beside a genuine page, named by its own digest",
         [&] {
             SavePage(publisher_, PageText("2.70:02700000", newHostDigest_));
             testing::WriteBytes(Installer(), kOwnFile);
         },
         UpdaterParameterText(Installer(), newHostDigest_, true, UpperHexText(DigestOfBytes(kOwnFile, DigestAlgorithm::Sha256))),
         Installer() + L"...OK\r\nファイル(" + Installer() +
             L")の内容がダウンロードした時と違います。\r\nインストールを中止しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(PagePath().c_str());
        ::DeleteFileW((folder_ / L"download\\bk265.exe.page.txt").c_str());
        PlaceInstaller();
        c.arrange();

        ExpectStopped(RunElevatedPart(c.arguments), Lines({L"Kelvane", c.line}));
        EXPECT_EQ(InstallerReceived(), kNotStarted);
        EXPECT_EQ(::WaitForSingleObject(host.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host was asked to close";
    }
}

}  // namespace
}  // namespace kelvane::testing_updater
