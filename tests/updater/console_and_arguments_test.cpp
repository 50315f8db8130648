// Kelvanew under Wine before it does anything: the console bytes it writes and the standard input
// it reads, an empty command line and the arguments both parts refuse.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/code_page_text.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "tests/updater/elevated_part_fixture.h"

namespace kelvane::testing_updater {
namespace {

TEST(ConsoleLines, AreShiftJisWithCrLf) {
    EXPECT_EQ(kPause,
              "\r\n\x89\xbd\x82\xa9\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\r\n");
}

// On a console the lines are characters: a path that code page 932 cannot hold shows as it is,
// where the redirected bytes carry "?" (as on a Windows whose code page lacks Japanese, where
// every Japanese line would).
TEST_F(UpdaterRunTest, OnAConsoleALineKeepsCharactersOutsideTheCodePage) {
    const std::wstring missing = folder_ / L"Zoë ✓\\bk270.exe";
    std::wstring commandLine =
        L"\"" + WinePath(KELVANEW_TEST_COPY_PATH) + L"\" " + AsElevatedPart(L"\"" + missing + L"\" \"D1\" install");
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                 &startup, &started));
    ::CloseHandle(started.hThread);
    const UniqueHandleObject updater(started.hProcess);
    const std::wstring screenFile = folder_ / L"screen.txt";
    const UniqueHandleObject reader =
        testing::StartProcess(L"\"" + WinePath(CONSOLE_SCREEN_PATH) + L"\" " + std::to_wstring(started.dwProcessId) + L" \"" +
                              screenFile + L"\" 何かキーを押してください。");
    testing::WaitForExit(reader.get());
    ::TerminateProcess(updater.get(), 0);
    // A row pads the rest of its line with blanks.
    std::wstring screen = ToWide(testing::ReadBytes(screenFile), CP_UTF8);
    std::wstring expected = L"ファイル(" + missing + L")が見つかりません。";
    for (std::wstring* text : {&screen, &expected}) text->erase(std::remove(text->begin(), text->end(), L' '), text->end());
    EXPECT_NE(screen.find(expected), std::wstring::npos) << ToUtf8(screen);
}

TEST_F(UpdaterRunTest, WithoutAnInstallerEndsWithNothingToDo) {
    struct Case {
        const char* name;
        const wchar_t* arguments;
        const char* output;
    };
    const Case cases[] = {
        {"the unelevated part, without arguments", L"", "Kelvane\r\n"},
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

}  // namespace
}  // namespace kelvane::testing_updater
