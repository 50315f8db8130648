// The updater's decisions that need no Windows: its arguments and where the host lies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/host_location.h"
#include "common/utf8_text.h"
#include "updater/installer_environment.h"
#include "updater/protected_copy_rules.h"
#include "updater/updater_arguments.h"
#include "updater/updater_parts.h"

namespace kelvane {
namespace {

// Each case gives the five arguments in order (installer path, a second digest argument, command
// word, silent flag, installer digest), what the existence callback answers, and the expected
// verdict. The rows show the order of the checks: an empty path ends quietly, existence comes
// before the name, and the name comes before usage.
TEST(UpdaterArguments, ChecksInTheOrderOfTheMessages) {
    struct Case {
        UpdaterArguments arguments;
        // What the fileExists callback returns for this case, whatever path it is asked about.
        bool exists;
        ArgumentVerdict verdict;
    };
    // Thirty-two upper-case hex digits, the length that selects MD5.
    constexpr wchar_t kMd5[] = L"0123456789ABCDEF0123456789ABCDEF";
    // Sixty-four upper-case hex digits, the length that selects SHA-256; any other length, a
    // lower-case digit or a non-hex letter is WrongUsage.
    constexpr wchar_t kSha256[] = L"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // The "BK270.exe" row with a bad installer digest shows that the name check comes before the
    // digest check. The "d1" row shows that the second argument needs only to be non-empty. Every
    // row from the slash ones on is refused by name even though the file is reported to exist.
    const Case cases[] = {
        {{L"", L"", L"", L"", L""}, false, ArgumentVerdict::EndQuietly},
        {{L"C:\\dl\\bk270.exe", L"D1", L"install", L"", L""}, false, ArgumentVerdict::InstallerMissing},
        {{L"C:\\dl\\setup.exe", L"", L"", L"", L""}, false, ArgumentVerdict::InstallerMissing},  // existence first
        {{L"C:\\dl\\BK270.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\Bk270.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\bk\\setup.exe", L"D1", L"install", L"", L""},
         true,
         ArgumentVerdict::NotAnInstaller},  // the folder does not count
        {{L"C:\\dl\\bk270.exe", L"", L"Install", L"", L""}, true, ArgumentVerdict::WrongUsage},
        {{L"C:\\dl\\bk270.exe", L"", L"install", L"", L""}, true, ArgumentVerdict::WrongUsage},
        {{L"C:\\dl\\bk270.exe", L"d1", L"install", L"", L""},
         true,
         ArgumentVerdict::Accepted},  // the digest's form is not tested
        {{L"C:bk270.exe", L"D1", L"install", L"S", L""}, true, ArgumentVerdict::Accepted},
        {{L"bk270.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::Accepted},
        // The installer digest names its algorithm by its length, in upper case only.
        {{L"bk270.exe", L"D1", L"install", L"", kMd5}, true, ArgumentVerdict::Accepted},
        {{L"bk270.exe", L"D1", L"install", L"S", kSha256}, true, ArgumentVerdict::Accepted},
        {{L"bk270.exe", L"D1", L"install", L"", L"0123456789abcdef0123456789abcdef"}, true, ArgumentVerdict::WrongUsage},
        {{L"bk270.exe", L"D1", L"install", L"", L"0123456789ABCDEF0123456789ABCDE"}, true, ArgumentVerdict::WrongUsage},
        {{L"bk270.exe", L"D1", L"install", L"", L"0123456789ABCDEF0123456789ABCDEF0"}, true, ArgumentVerdict::WrongUsage},
        {{L"bk270.exe", L"D1", L"install", L"", L"0123456789ABCDEF0123456789ABCDEG"}, true, ArgumentVerdict::WrongUsage},
        {{L"bk270.exe", L"D1", L"install", L"", L"S"}, true, ArgumentVerdict::WrongUsage},
        {{L"BK270.exe", L"D1", L"install", L"", L"S"}, true, ArgumentVerdict::NotAnInstaller},  // the name is told first
        {{L"C:\\dl\\bk270.EXE", L"D1", L"install", L"", L""}, true, ArgumentVerdict::Accepted},
        {{L"C:\\dl\\bk270.tar.gz", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk270", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        // Names that would lead the protected copy out of its folder, or to another file or a device.
        {{L"C:\\dl\\bk/../bk270.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk/x.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk/../../evil/bk270.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk270.exe:x", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk270.exe.", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk270.exe ", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\CON.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
        {{L"C:\\dl\\bk*.exe", L"D1", L"install", L"", L""}, true, ArgumentVerdict::NotAnInstaller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.arguments.installerPath + L" | " + c.arguments.commandWord + L" | " + c.arguments.installerDigest));
        // Records the last path the callback was asked about, so the loop can check which path
        // CheckArguments looked up.
        std::wstring asked;
        const auto fileExists = [&](const std::wstring& path) {
            asked = path;
            return c.exists;
        };
        // The last argument is false, so the signed-page rule of the next test does not apply, and
        // an empty installer digest is accepted.
        EXPECT_EQ(CheckArguments(c.arguments, fileExists, false), c.verdict);
        // The path must reach the existence check exactly as given. In the all-empty case the
        // callback may never run, and asked stays empty, which still equals the empty
        // installerPath.
        EXPECT_EQ(asked, c.arguments.installerPath);
    }
}

// With the last argument true, only an upper-case SHA-256 installer digest is accepted. An empty
// digest, an MD5-length one or a lower-case one all give WrongUsage.
TEST(UpdaterArguments, WithSignedPagesTakeOnlyASha256OfTheInstaller) {
    constexpr wchar_t kSha256[] = L"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const struct {
        const wchar_t* installerDigest;
        ArgumentVerdict verdict;
    } cases[] = {
        {kSha256, ArgumentVerdict::Accepted},
        {L"", ArgumentVerdict::WrongUsage},  // an older plug-in's, or anybody's who would skip the check
        {L"0123456789ABCDEF0123456789ABCDEF", ArgumentVerdict::WrongUsage},  // MD5
        {L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", ArgumentVerdict::WrongUsage},
    };
    for (const auto& c : cases) {
        // Every argument except the installer digest is fixed to an accepted value, so only the
        // digest decides the verdict.
        const UpdaterArguments arguments{L"C:\\dl\\bk270.exe", L"D1", L"install", L"S", c.installerDigest};
        // The callback always reports the file as present, so the existence check never decides
        // the result.
        EXPECT_EQ(CheckArguments(
                      arguments, [](const std::wstring&) { return true; }, true),
                  c.verdict)
            << ToUtf8(c.installerDigest);
    }
}

// The silent flag is the fourth field, and its content is never looked at: any non-empty text
// gives the installer the parameter "s". A value in the fifth field alone gives no parameter.
TEST(UpdaterArguments, AnySilentFlagMakesTheInstallerSilent) {
    for (const wchar_t* flag : {L"S", L"x", L"0", L"s"})
        EXPECT_EQ(InstallerParameters({L"", L"", L"", flag, L""}), L"s") << ToUtf8(flag);
    EXPECT_EQ(InstallerParameters({L"", L"", L"", L"", L"S"}), L"");
}

// PartOf treats a command line as the elevated part only when it has seven elements (the program,
// five arguments, then the mark) and the mark matches exactly, letter case included. Four
// arguments from an older caller still count as the unelevated part.
TEST(UpdaterParts, TheMarkAfterTheFiveArgumentsMakesTheElevatedPart) {
    using Line = std::vector<std::wstring>;
    const UpdaterArguments arguments{L"C:\\dl\\bk270.exe", L"D1", L"install", L"", L"ABC"};
    struct Case {
        const char* name;
        Line commandLine;
        UpdaterPart part;
    };
    const Case cases[] = {
        {"today's plug-in", {L"Kelvanew.exe", L"C:\\dl\\bk270.exe", L"D1", L"install", L"S", L"ABC"}, UpdaterPart::Unelevated},
        {"an older plug-in's four", {L"Kelvanew.exe", L"C:\\dl\\bk270.exe", L"D1", L"install", L"S"}, UpdaterPart::Unelevated},
        {"marked", {L"Kelvanew.exe", L"a", L"b", L"install", L"", L"", kElevatedPartMark}, UpdaterPart::Elevated},
        {"the mark in another place", {L"Kelvanew.exe", L"a", L"b", L"install", L"", kElevatedPartMark}, UpdaterPart::Unelevated},
        {"the mark in another case",
         {L"Kelvanew.exe", L"a", L"b", L"install", L"", L"", L"--Elevated-Part"},
         UpdaterPart::Unelevated},
    };
    for (const Case& c : cases) EXPECT_EQ(PartOf(c.commandLine), c.part) << c.name;

    // The installer path, the second argument and the installer digest are quoted, and the command
    // word is not. An empty silent flag is written as "" and the mark comes last.
    EXPECT_EQ(ElevatedPartParameters(arguments), L"\"C:\\dl\\bk270.exe\" \"D1\" install \"\" \"ABC\" --elevated-part");
    // Any non-empty silent flag, here "any text", is passed on as a bare S, and an empty installer
    // digest becomes "".
    EXPECT_EQ(ElevatedPartParameters({L"bk.exe", L"D1", L"install", L"any text", L""}),
              L"\"bk.exe\" \"D1\" install S \"\" --elevated-part");
}

// Only the exit value that HostVerified maps to restarts the host. The other two endings, and
// codes the part never returns on purpose (a crash, an outside termination, a failed wait,
// STILL_ACTIVE), do not.
TEST(UpdaterParts, OnlyTheElevatedPartsVerifiedHostRestartsIt) {
    EXPECT_TRUE(RestartsHost(ExitValueOf(ElevatedEnding::HostVerified)));
    for (const ElevatedEnding ending : {ElevatedEnding::NothingToDo, ElevatedEnding::Stopped})
        EXPECT_FALSE(RestartsHost(ExitValueOf(ending))) << static_cast<int>(ending);
    // Endings it cannot tell: a crash's exception code, a process ended from outside, a wait that
    // failed. None of them is a verified host.
    for (const uint32_t other : {0u, 1u, 0xC0000005u, 0xC000013Au, 0xFFFFFFFFu, 259u /* still active */})
        EXPECT_FALSE(RestartsHost(other)) << other;
    // NothingToDo maps to 0, which is why 0 is also in the list above: a plain zero exit must
    // never restart the host.
    EXPECT_EQ(ExitValueOf(ElevatedEnding::NothingToDo), 0u);
}

// The expected results keep everything up to the uninstaller's last folder and add "\B2.exe". A
// root keeps its own backslash, which gives a doubled one, and a bare drive gets one added. A
// string with no folder gives "\B2.exe". An empty string, a quote that is never closed and an
// empty quoted path all give an empty result.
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
        // Quoted, as installers write a path with blanks: the quotes and the switch go.
        {L"\"C:\\Program Files (x86)\\RimArts\\B2\\Uninst.exe\" /U", L"C:\\Program Files (x86)\\RimArts\\B2\\B2.exe"},
        {L"\"C:\\Program Files\\B2\\Uninst.exe\"", L"C:\\Program Files\\B2\\B2.exe"},
        {L"\"C:\\B2\\Uninst.exe\" /U /S \"log.txt\"", L"C:\\B2\\B2.exe"},
        {L"\"C:\\Uninst.exe\"", L"C:\\\\B2.exe"},
        {L"\"C:\\Program Files\\B2\\Uninst.exe /U", L""},  // never closed
        {L"\"\" /U", L""},
        {L"C:\\B2\\Uninst.exe \"/U\"", L"C:\\B2\\B2.exe"},  // only a leading quote quotes the path
    };
    // The uninstall string is added to the failure message in UTF-8 so the failing row can be
    // found.
    for (const Case& c : cases)
        EXPECT_EQ(HostExecutableFromUninstallString(c.uninstallString), c.host) << ToUtf8(c.uninstallString);
}

// Only the four system folder names are expanded, with letter case ignored and each occurrence
// replaced. Any other variable, a lone or unmatched percent sign, an empty name, or a folder the
// callback returns empty for makes the whole result nullopt.
TEST(HostLocation, ExpandsOnlyTheSystemFolders) {
    // Answers with fixed folders. SystemRoot comes back empty, so the row that uses it must give
    // nullopt.
    const auto folderOf = [](SystemFolder folder) -> std::wstring {
        switch (folder) {
        case SystemFolder::ProgramFiles: return L"C:\\Program Files";
        case SystemFolder::ProgramFilesX86: return L"C:\\Program Files (x86)";
        case SystemFolder::SystemDrive: return L"C:";
        case SystemFolder::SystemRoot: return L"";  // the system could not name it
        }
        // Reached only by a SystemFolder value outside the four named in the switch.
        return L"?";
    };
    const struct {
        const wchar_t* text;
        std::optional<std::wstring> expanded;
    } cases[] = {
        {L"C:\\Apps\\B2\\Uninst.exe /U", L"C:\\Apps\\B2\\Uninst.exe /U"},
        {L"%ProgramFiles(x86)%\\RimArts\\B2\\Uninst.exe /U", L"C:\\Program Files (x86)\\RimArts\\B2\\Uninst.exe /U"},
        {L"%PROGRAMFILES%\\B2\\Uninst.exe", L"C:\\Program Files\\B2\\Uninst.exe"},
        {L"%SystemDrive%\\B2\\%SystemDrive%", L"C:\\B2\\C:"},
        {L"%SystemRoot%\\B2\\Uninst.exe", std::nullopt},
        {L"%USERPROFILE%\\B2\\Uninst.exe", std::nullopt},
        {L"%APPDATA%\\..\\B2\\Uninst.exe", std::nullopt},
        {L"%ProgramFiles\\B2\\Uninst.exe", std::nullopt},
        {L"C:\\B2%\\Uninst.exe", std::nullopt},
        {L"%%\\Uninst.exe", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandSystemFolders(c.text, folderOf), c.expanded) << ToUtf8(c.text);
}

// A file lies directly in the folder only as folder + "\" + a name with no further backslash. A
// folder name that merely begins the same way, a subfolder, the folder itself with or without a
// trailing backslash, and another drive all fail.
TEST(ProtectedCopy, RunsOnlyAFileDirectlyInItsOwnFolder) {
    // Written with the "\\?\" prefix, so the comparison is done on prefixed paths throughout.
    constexpr std::wstring_view kFolder = L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677";
    const struct {
        const wchar_t* file;
        bool inside;
    } cases[] = {
        {L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677\\bk270.exe", true},
        {L"\\\\?\\C:\\ProgramData\\evil\\bk270.exe", false},
        {L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677x\\bk270.exe", false},
        {L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677\\Temp\\bk270.exe", false},
        {L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677\\", false},
        {L"\\\\?\\C:\\ProgramData\\Kelvane-0011223344556677", false},
        {L"\\\\?\\C:\\ProgramData\\bk270.exe", false},
        {L"\\\\?\\D:\\ProgramData\\Kelvane-0011223344556677\\bk270.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LiesDirectlyIn(kFolder, c.file), c.inside) << ToUtf8(c.file);
    // An empty folder contains nothing, even though "\bk270.exe" would otherwise look like a file
    // directly under it.
    EXPECT_FALSE(LiesDirectlyIn(L"", L"\\bk270.exe"));
}

// WithTempFolder drops every TEMP and TMP entry whatever its letter case, while TEMPLATE stays
// because only a whole-name match counts. It adds TEMP=T and TMP=T, sorts by upper-cased name and
// ends the block with a double null. "=C:" sorts first because '=' (0x3D) comes before the
// letters, and "_X" sorts last because '_' (0x5F) follows 'Z' (0x5A).
TEST(InstallerEnvironment, NamesTheProtectedTempFolderInABlockSortedAsWindowsRequires) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::wstring block;
        std::wstring withTemp;
    } cases[] = {
        {"the user's temp folders replaced, in any letter case",
         L"=C:=C:\\dl\0ALLUSERSPROFILE=C:\\ProgramData\0Temp=C:\\Users\\u\\Temp\0PATH=C:\\Windows\0"
         L"tmp=C:\\Users\\u\\Temp\0TEMPLATE=x\0windir=C:\\Windows\0\0"s,
         L"=C:=C:\\dl\0ALLUSERSPROFILE=C:\\ProgramData\0PATH=C:\\Windows\0TEMP=T\0TEMPLATE=x\0TMP=T\0"
         L"windir=C:\\Windows\0\0"s},
        // Upper-case folding puts "_" after the letters; lower-case folding would put it before.
        {"names compared by their upper-case forms", L"_X=1\0b=2=3\0A=4\0=D:=D:\\\0\0"s,
         L"=D:=D:\\\0A=4\0b=2=3\0TEMP=T\0TMP=T\0_X=1\0\0"s},
        {"an empty block", L"\0"s, L"TEMP=T\0TMP=T\0\0"s},
        {"no block at all", L""s, L"TEMP=T\0TMP=T\0\0"s},
    };
    // An empty block ("\0") and no block ("") both come out as just the two temp entries.
    for (const auto& c : cases) EXPECT_EQ(WithTempFolder(c.block, L"T"), c.withTemp) << c.name;
}

}  // namespace
}  // namespace kelvane
