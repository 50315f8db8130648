// The parameter text the plug-in writes, split as Windows splits the updater's command line.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "common/updater_command_line.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

std::vector<std::wstring> SplitAsWindowsDoes(const std::wstring& commandLine) {
    int count = 0;
    const UniqueLocalMemory owner(::CommandLineToArgvW(commandLine.c_str(), &count));
    const auto* arguments = static_cast<wchar_t* const*>(owner.get());
    return arguments ? std::vector<std::wstring>(arguments, arguments + count) : std::vector<std::wstring>();
}

TEST(UpdaterCommandLine, ReadsBackWhatThePlugInWroteAfterTheWindowsSplit) {
    const struct {
        std::wstring installerPath;
        std::wstring hostDigest;
        bool silent;
        std::wstring installerDigest;
    } cases[] = {
        {L"C:\\Users\\A B\\AppData\\Roaming\\Kelvane\\bk270.exe", L"FEDCBA9876543210FEDCBA9876543210", true,
         L"0123456789ABCDEF0123456789ABCDEF"},
        {L"C:\\ユーザー\\田中 太郎\\Kelvane\\bk 2.70 (x86).exe", L"FEDCBA9876543210FEDCBA9876543210", false,
         L"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"},
        {L"\\\\server\\share\\\\double\\bk270.exe", L"", false, L""},
        {L"C:bk270.exe", L"lower case digest", true, L"S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.installerPath));
        const std::wstring parameters = UpdaterParameterText(c.installerPath, c.hostDigest, c.silent, c.installerDigest);
        const UpdaterArguments read =
            ReadUpdaterArguments(SplitAsWindowsDoes(L"\"C:\\Program Files\\Kelvane\\Kelvanew.exe\" " + parameters));
        EXPECT_EQ(read.installerPath, c.installerPath);
        EXPECT_EQ(read.expectedHostDigest, c.hostDigest);
        EXPECT_EQ(read.commandWord, L"install");
        EXPECT_EQ(read.silentFlag, c.silent ? L"S" : L"");
        EXPECT_EQ(read.installerDigest, c.installerDigest);
    }
}

}  // namespace
}  // namespace kelvane
