// The command line the plug-in writes and the updater reads, as text; the Windows split of the
// same text is tested under Wine.
#include "common/updater_command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/utf8_text.h"

namespace kelvane {
namespace {

constexpr wchar_t kHostDigest[] = L"FEDCBA9876543210FEDCBA9876543210";
constexpr wchar_t kInstallerDigest[] = L"0123456789ABCDEF0123456789ABCDEF";

// The path and both digests are always quoted, while "install" and "S" are not. A false flag or an
// empty digest becomes "", so the installer digest stays the fifth argument after the program.
TEST(UpdaterParameterText, QuotesEveryValueAndKeepsTheDigestFifth) {
    EXPECT_EQ(UpdaterParameterText(L"C:\\Users\\A B\\AppData\\Roaming\\Kelvane\\bk270.exe", kHostDigest, true, kInstallerDigest),
              L"\"C:\\Users\\A B\\AppData\\Roaming\\Kelvane\\bk270.exe\" \"FEDCBA9876543210FEDCBA9876543210\" install S "
              L"\"0123456789ABCDEF0123456789ABCDEF\"");
    EXPECT_EQ(UpdaterParameterText(L"C:\\ユーザー\\bk270.exe", L"", false, kInstallerDigest),
              L"\"C:\\ユーザー\\bk270.exe\" \"\" install \"\" \"0123456789ABCDEF0123456789ABCDEF\"");
}

TEST(UpdaterParameterText, RefusesAValueThatWouldChangeTheSplit) {
    // Each value is tried in all three text positions. A trailing backslash would escape the
    // closing quote under the Windows split. The NUL case is built with an explicit length of 10
    // so the NUL stays in the string.
    const std::wstring refused[] = {
        L"C:\\a\"b\\bk270.exe",           L"C:\\dl\\bk270.exe\r\nx", L"C:\\dl\\bk\t270.exe", L"C:\\dl\\bk\x7f.exe", L"C:\\dl\\",
        std::wstring(L"C:\\bk\0.exe", 10)};
    for (const std::wstring& value : refused) {
        SCOPED_TRACE(ToUtf8(value));
        EXPECT_THROW(UpdaterParameterText(value, kHostDigest, false, kInstallerDigest), std::invalid_argument);
        EXPECT_THROW(UpdaterParameterText(L"C:\\dl\\bk270.exe", value, false, kInstallerDigest), std::invalid_argument);
        EXPECT_THROW(UpdaterParameterText(L"C:\\dl\\bk270.exe", kHostDigest, true, value), std::invalid_argument);
    }
}

// Position zero, the program, is skipped and anything past the fifth is ignored. Missing positions
// come back empty, as from a plug-in that wrote only three, and so does an empty list.
TEST(ReadUpdaterArguments, ReadsFivePositionsAndMissingOnesAsEmpty) {
    const UpdaterArguments full =
        ReadUpdaterArguments({L"Kelvanew.exe", L"C:\\dl\\bk270.exe", L"ABC", L"install", L"S", kInstallerDigest, L"extra"});
    EXPECT_EQ(full.installerPath, L"C:\\dl\\bk270.exe");
    EXPECT_EQ(full.expectedHostDigest, L"ABC");
    EXPECT_EQ(full.commandWord, L"install");
    EXPECT_EQ(full.silentFlag, L"S");
    EXPECT_EQ(full.installerDigest, kInstallerDigest);

    const UpdaterArguments fromAnOlderPlugIn = ReadUpdaterArguments({L"Kelvanew.exe", L"C:\\dl\\bk270.exe", L"ABC", L"install"});
    EXPECT_EQ(fromAnOlderPlugIn.commandWord, L"install");
    EXPECT_TRUE(fromAnOlderPlugIn.silentFlag.empty() && fromAnOlderPlugIn.installerDigest.empty());

    const UpdaterArguments none = ReadUpdaterArguments({L"Kelvanew.exe"});
    EXPECT_TRUE(none.installerPath.empty() && none.expectedHostDigest.empty() && none.commandWord.empty() &&
                none.silentFlag.empty() && none.installerDigest.empty());
    EXPECT_TRUE(ReadUpdaterArguments({}).installerPath.empty());
}

}  // namespace
}  // namespace kelvane
