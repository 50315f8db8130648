// The operating-system helpers, partly through copies of a probe program that reports what it
// sees: Wine can report another Windows version for one program name.
#include "common/b2info.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/environment_variable.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::ScratchFolder;

// Copies the probe into the folder under the given name, so that Wine settings for that
// program name apply to it.
std::wstring CopyOfProbe(const ScratchFolder& folder, const std::wstring& name) {
    const std::wstring copy = folder / name;
    // FALSE lets the copy replace an earlier one of the same name.
    EXPECT_TRUE(::CopyFileW(testing::WinePath(PROBE_PATH).c_str(), copy.c_str(), FALSE));
    return copy;
}

// Starts the program as the updater does and gives the report it writes.
std::string RunAndReport(const std::wstring& program, const std::wstring& parameters) {
    // A process that does not start yields a readable text instead of a report, so the
    // expectations fail with a clear value.
    const UniqueHandleObject process = RunElevated(nullptr, program, parameters);
    if (!process) return "did not start";
    // The probe's report is read only after it has ended, from the file beside the program named
    // after it plus ".report".
    testing::WaitForExit(process.get());
    return testing::ReadBytes(program + L".report");
}

void ReportWindowsVersionFor(const std::wstring& programName, const wchar_t* version) {
    // Wine applies the Version value under this per-program key to a program with that file name.
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + programName;
    // The size is in bytes and includes the closing null: "win10" gives 6 × 2 = 12.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, version,
                                static_cast<DWORD>((std::wcslen(version) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

TEST(ElevatedLaunchRecord, FillsTheShellRecordAsTheShellExpects) {
    const std::wstring program = L"C:\\Apps\\B2\\B2.exe", noParameters;
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    const SHELLEXECUTEINFOW record = ElevatedLaunchRecord(owner, program, noParameters);
    EXPECT_EQ(record.cbSize, sizeof record);
    EXPECT_EQ(record.fMask, 0x540u);
    EXPECT_EQ(record.hwnd, owner);
    EXPECT_EQ(record.lpFile, program.c_str());
    // With no parameters the record must carry an empty string, not null.
    ASSERT_NE(record.lpParameters, nullptr);
    EXPECT_STREQ(record.lpParameters, L"");
    EXPECT_EQ(record.lpDirectory, nullptr);
    EXPECT_EQ(record.nShow, SW_SHOWNORMAL);
    EXPECT_EQ(record.hProcess, nullptr);
}

TEST(IsVistaOrLater, FollowsTheWindowsVersionOfTheProgramAndChoosesTheVerb) {
    struct VersionCase {
        const wchar_t* wineVersion;
        const char* expected;
    };
    const VersionCase cases[] = {
        {L"winxp64", "vista=0\nverb=open\n"},
        {L"win10", "vista=1\nverb=runas\n"},
    };
    const ScratchFolder folder;
    // Each version gets its own copy of the probe, so its AppDefaults key applies to that copy
    // alone.
    for (const VersionCase& c : cases) {
        const std::wstring name = std::wstring(L"probe_") + c.wineVersion + L".exe";
        SCOPED_TRACE(ToUtf8(name));
        ReportWindowsVersionFor(name, c.wineVersion);
        // rfind at position 0 only checks that the report begins with the expected lines.
        EXPECT_EQ(RunAndReport(CopyOfProbe(folder, name), L"").rfind(c.expected, 0), 0u);
    }
}

TEST(RunElevated, PassesTheParameterTextAsTheShellSplitsIt) {
    const ScratchFolder folder;
    const std::wstring probe = CopyOfProbe(folder, L"probe.exe");
    EXPECT_NE(RunAndReport(probe, L"").find("arguments=0\n"), std::string::npos);
    EXPECT_NE(RunAndReport(probe, L"s").find("arguments=1\nargument=s\n"), std::string::npos);
    // The quoted "a b" must reach the probe as one argument, and the quotes must not.
    EXPECT_NE(RunAndReport(probe, L"\"a b\" c").find("arguments=2\nargument=a b\nargument=c\n"), std::string::npos);
}

// A missing program gives an empty handle rather than throwing.
TEST(RunElevated, GivesNoHandleWhenNothingStarts) { EXPECT_FALSE(RunElevated(nullptr, L"C:\\no\\such\\program.exe", L"")); }

TEST(GetModulePath, NamesTheModuleWithCharactersOutsideTheCodePage) {
    wchar_t own[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    // Without the probe, this process's own path must match what GetModuleFileNameW reports.
    EXPECT_EQ(GetModulePath(), own);

    // Code page 932 has neither "é" nor "✓".
    const ScratchFolder folder;
    const std::string report = RunAndReport(CopyOfProbe(folder, L"probe_\u00e9\u2713.exe"), L"");
    // The probe reports its name in UTF-8, so both characters survive only if the path was never
    // narrowed to the code page.
    EXPECT_NE(report.find("probe_\xc3\xa9\xe2\x9c\x93.exe\n"), std::string::npos) << report;
}

TEST(GetSpecialFolder, EndsWithADelimiter) {
    const std::wstring appData = EnvironmentVariable(L"APPDATA");
    ASSERT_FALSE(appData.empty());
    // The result is the variable's value with exactly one backslash added.
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), appData + L"\\");
    const std::wstring windows = GetSpecialFolder(CSIDL_WINDOWS);
    EXPECT_EQ(windows.back(), L'\\');
    // No doubled backslash, so no delimiter is added to a path that already ends in one.
    EXPECT_EQ(windows.find(L"\\\\"), std::wstring::npos);
}

}  // namespace
}  // namespace kelvane
