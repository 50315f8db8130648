/*
 * Tests the installer name rules: IsSafeInstallerFileName for plain names, FileNamePart and
 * IsHostInstallerName on paths, and IsUsableInstallerFileName and IsUsableInstallerPath combining
 * both. FindInstallerNameFault reports the first rule a name breaks.
 */
#include "common/installer_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

TEST(InstallerFileName, AcceptsPlainNames) {
    // These only look like device names ("console", "com10", "nul-free", a superscript port
    // followed by more letters, an acute accent), so they are allowed.
    for (const std::wstring_view name : {L"bk270.exe", L"B2 setup.exe", L"bk.tar.gz", L"bk\u00e9.exe", L"console.exe",
                                         L"com10.exe", L"Kelvane.ini.exe", L"nul-free.exe", L"COM\u00b9x.exe", L"LPT\u00b4"})
        EXPECT_TRUE(IsSafeInstallerFileName(name)) << std::wstring(name);
}

TEST(InstallerFileName, RefusesWhatIsNoPlainFileOrOneOfOurOwn) {
    // Device names count regardless of case or extension, and even with a blank before the dot
    // ("Nul .txt"). The NUL case is built with an explicit length of 7 so the view keeps the NUL
    // and what follows it.
    const std::wstring_view refused[] = {
        L"", L".", L"..", L"bk.exe.", L"bk.exe ", L"..\\..\\Kelvanew.exe", L"a/b.exe", L"C:bk.exe", L"bk*.exe", L"bk?.exe",
        L"\"bk\".exe", L"bk<.exe", L"bk>.exe", L"bk|.exe", std::wstring_view(L"bk\0.exe", 7), L"bk\t.exe", L"bk\x1f.exe", L"CON",
        L"con.exe", L"Nul .txt", L"aux", L"PRN.bk", L"COM1.exe", L"lpt9", L"CONIN$", L"Kelvane.ini", L"KELVANE.INI",
        L"kelvanew.EXE",
        // Windows reads superscript digits as port numbers, and reserves port 0.
        L"COM\u00b9.exe", L"com\u00b2", L"LPT\u00b3.txt", L"lpt\u00b2 .exe", L"COM0", L"lpt0.exe"};
    for (const auto name : refused) EXPECT_FALSE(IsSafeInstallerFileName(name)) << std::wstring(name);
}

// The name part follows the last backslash, slash or colon, so "bk270.exe:x" gives "x". A host
// installer name begins with lower-case "bk" and ends in ".exe" in any case. "bk.exe" passes,
// "b.exe" and "Bk270.exe" fail, and the folders before the name are not judged.
TEST(InstallerFileName, TheUpdatersTestLooksAtTheNameAfterTheLastSeparator) {
    const struct {
        const wchar_t* path;
        const wchar_t* name;
        bool hostInstaller;
    } cases[] = {
        {L"C:\\dl\\bk270.exe", L"bk270.exe", true},
        {L"C:bk270.exe", L"bk270.exe", true},
        {L"bk270.exe", L"bk270.exe", true},
        {L"C:\\bk\\setup.exe", L"setup.exe", false},
        {L"C:\\dl\\BK270.exe", L"BK270.exe", false},
        {L"C:\\dl\\Bk270.exe", L"Bk270.exe", false},
        {L"C:\\dl\\", L"", false},
        {L"a/bk270.exe", L"bk270.exe", true},
        {L"C:\\dl\\bk/../../evil/bk270.exe", L"bk270.exe", true},
        {L"C:\\dl\\bk270.exe:x", L"x", false},
        {L"C:\\dl\\bk270.EXE", L"bk270.EXE", true},
        {L"C:\\dl\\bk270.Exe", L"bk270.Exe", true},
        {L"C:\\dl\\bk.tar.gz", L"bk.tar.gz", false},
        {L"C:\\dl\\bk270.exe.txt", L"bk270.exe.txt", false},
        {L"C:\\dl\\bk270", L"bk270", false},
        {L"C:\\dl\\bk.exe", L"bk.exe", true},
        {L"C:\\dl\\bkexe", L"bkexe", false},
        {L"C:\\dl\\b.exe", L"b.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.name) << std::wstring(c.path);
        EXPECT_EQ(IsHostInstallerName(c.path), c.hostInstaller) << std::wstring(c.path);
    }
}

TEST(InstallerFileName, IsUsableWhenSafeAndAHostInstallersName) {
    // This is 2 + (kMaxFileNameLength - 6) + 4 characters, exactly kMaxFileNameLength, and is
    // still accepted.
    const std::wstring longest = L"bk" + std::wstring(kMaxFileNameLength - 6, L'x') + L".exe";
    for (const std::wstring& name :
         {std::wstring(L"bk270.exe"), std::wstring(L"bk setup.exe"), std::wstring(L"bk270.EXE"), longest})
        EXPECT_TRUE(IsUsableInstallerFileName(name)) << name;
    for (const std::wstring& name :
         {std::wstring(L"setup.exe"), std::wstring(L"Bk270.exe"), std::wstring(L"BK270.EXE"), std::wstring(L"bk270.exe."),
          std::wstring(L"bk*.exe"), std::wstring(L"b"), std::wstring(L"bk"), std::wstring(L"bk.tar.gz"), L"x" + longest,
          // What would lead the updater's copy out of its folder, or name another file there.
          std::wstring(L"bk/../bk270.exe"), std::wstring(L"bk\\..\\bk270.exe"), std::wstring(L"bk270.exe:x.exe"),
          std::wstring(L"bk270.exe "), std::wstring(L"bk270.exe.."), std::wstring(L"bk/x.exe")})
        EXPECT_FALSE(IsUsableInstallerFileName(name)) << name;
}

// Only a backslash or drive colon ends the folder here, so in "C:\\dl/bk270.exe" the name is
// "dl/bk270.exe", which is unusable. A "/" in the folders before the last backslash does no harm.
TEST(InstallerFileName, TheUpdatersPathEndsInAUsableNameAfterABackslashOrADrive) {
    const struct {
        const wchar_t* path;
        bool usable;
    } cases[] = {
        {L"C:\\dl\\bk270.exe", true},
        {L"C:bk270.exe", true},
        {L"bk270.exe", true},
        {L"C:\\a/b\\bk270.exe", true},  // a "/" in the folder changes nothing of the name
        {L"C:\\dl\\bk/../bk270.exe", false},
        {L"C:\\dl\\bk/x.exe", false},
        {L"C:\\dl/bk270.exe", false},
        {L"C:\\dl\\bk270.exe:x", false},
        {L"C:\\dl\\bk270.exe.", false},
        {L"C:\\dl\\CON.exe", false},
        {L"C:\\dl\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableInstallerPath(c.path), c.usable) << std::wstring(c.path);
}

// The cases fix the order of checks: plain name first ("CON" and "" report that, not a missing
// ".exe"), then ".exe" ("bk"), then the lower-case "bk" prefix ("BK270.EXE").
TEST(InstallerFileName, NamesTheFirstRuleItBreaks) {
    const std::pair<const wchar_t*, InstallerNameFault> cases[] = {
        {L"bk270.exe", InstallerNameFault::None},
        {L"bk270.zip", InstallerNameFault::NotEndingInExe},
        {L"bk", InstallerNameFault::NotEndingInExe},
        {L"setup.exe", InstallerNameFault::NotBeginningWithBk},
        {L"BK270.EXE", InstallerNameFault::NotBeginningWithBk},
        {L"bk270.exe.", InstallerNameFault::NotPlainFileName},
        {L"CON", InstallerNameFault::NotPlainFileName},
        {L"", InstallerNameFault::NotPlainFileName},
    };
    for (const auto& [name, fault] : cases) EXPECT_EQ(FindInstallerNameFault(name), fault) << std::wstring(name);
}

}  // namespace
}  // namespace kelvane
