// The updater's decisions that need no Windows: its arguments and where the host lies.
#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "host_location.h"
#include "updater_arguments.h"

namespace kelvane {
namespace {

TEST(UpdaterArguments, ReadsFourPositionsAndMissingOnesAsEmpty) {
    const UpdaterArguments full = ReadUpdaterArguments({L"Kelvanew.exe", L"C:\\dl\\bk270.exe", L"ABC", L"install", L"S"});
    EXPECT_EQ(full.installerPath, L"C:\\dl\\bk270.exe");
    EXPECT_EQ(full.expectedHostDigest, L"ABC");
    EXPECT_EQ(full.commandWord, L"install");
    EXPECT_EQ(full.silentFlag, L"S");
    const UpdaterArguments none = ReadUpdaterArguments({L"Kelvanew.exe"});
    EXPECT_TRUE(none.installerPath.empty() && none.expectedHostDigest.empty() && none.commandWord.empty() && none.silentFlag.empty());
    EXPECT_TRUE(ReadUpdaterArguments({}).installerPath.empty());
}

TEST(UpdaterArguments, ChecksInTheOrderOfTheMessages) {
    struct Case {
        UpdaterArguments arguments;
        bool exists;
        ArgumentVerdict verdict;
    };
    const Case cases[] = {
        {{L"", L"", L"", L""}, false, ArgumentVerdict::EndQuietly},
        {{L"C:\\dl\\bk270.exe", L"D1", L"install", L""}, false, ArgumentVerdict::InstallerMissing},
        {{L"C:\\dl\\setup.exe", L"", L"", L""}, false, ArgumentVerdict::InstallerMissing},  // existence first
        {{L"C:\\dl\\BK270.exe", L"D1", L"install", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\Bk270.exe", L"D1", L"install", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\bk\\setup.exe", L"D1", L"install", L""}, true, ArgumentVerdict::NotAnInstaller},  // the folder does not count
        {{L"C:\\dl\\bk270.exe", L"", L"Install", L""}, true, ArgumentVerdict::WrongUsage},
        {{L"C:\\dl\\bk270.exe", L"", L"install", L""}, true, ArgumentVerdict::WrongUsage},
        {{L"C:\\dl\\bk270.exe", L"d1", L"install", L""}, true, ArgumentVerdict::Accepted},  // the digest's form is not tested
        {{L"C:bk270.exe", L"D1", L"install", L"S"}, true, ArgumentVerdict::Accepted},
        {{L"bk270.exe", L"D1", L"install", L""}, true, ArgumentVerdict::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.arguments.installerPath + L" | " + c.arguments.commandWord));
        std::wstring asked;
        const auto fileExists = [&](const std::wstring& path) {
            asked = path;
            return c.exists;
        };
        EXPECT_EQ(CheckArguments(c.arguments, fileExists), c.verdict);
        EXPECT_EQ(asked, c.arguments.installerPath);
    }
}

TEST(UpdaterArguments, AnySilentFlagMakesTheInstallerSilent) {
    for (const wchar_t* flag : {L"S", L"x", L"0", L"s"}) EXPECT_EQ(InstallerParameters({L"", L"", L"", flag}), L"s") << ToUtf8(flag);
    EXPECT_EQ(InstallerParameters({L"", L"", L"", L""}), L"");
}

TEST(HostLocation, DerivesTheHostExecutableFromTheUninstallString) {
    struct Case {
        const wchar_t* uninstallString;
        const wchar_t* host;
    };
    const Case cases[] = {
        {L"C:\\Apps\\B2\\Uninst.exe /U", L"C:\\Apps\\B2\\B2.exe"},
        {L"C:\\Apps\\B2\\Uninst.exe", L"C:\\Apps\\B2\\B2.exe"},
        {L"C:\\Program Files (x86)\\RimArts\\B2\\B2.exe -u", L"C:\\Program Files (x86)\\RimArts\\B2\\B2.exe"},
        {L"C:\\Uninst.exe /U", L"C:\\\\B2.exe"},  // the root keeps its "\"
        {L"C:Uninst.exe /U", L"C:\\B2.exe"},
        {L"\\\\server\\share\\Uninst.exe", L"\\\\server\\share\\B2.exe"},
        {L"Uninst.exe /U", L"\\B2.exe"},
        {L"C:\\Apps\\B2\\", L"C:\\Apps\\B2.exe"},  // the two characters dropped were part of the folder
        {L"x", L"\\B2.exe"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(HostExecutableFromUninstallString(c.uninstallString), c.host) << ToUtf8(c.uninstallString);
}

}  // namespace
}  // namespace kelvane
