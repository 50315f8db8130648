/*
 * Checks IsSafeInstallerFileName. Look-alikes of device names such as com10 or console pass. Empty
 * or dot names, trailing dots or spaces, separators, drive prefixes, wildcard, quote and control
 * characters, device names in any case, and the product's own file names are refused.
 */
#include "common/installer_file_name.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(InstallerFileName, AcceptsPlainNames) {
    for (const std::wstring_view name : {L"bk270.exe", L"B2 setup.exe", L"bk.tar.gz", L"bk\u00e9.exe", L"console.exe",
                                         L"com10.exe", L"Kelvane.ini.exe", L"nul-free.exe"})
        EXPECT_TRUE(IsSafeInstallerFileName(name)) << std::wstring(name);
}

TEST(InstallerFileName, RefusesWhatIsNoPlainFileOrOneOfOurOwn) {
    // The NUL entry is built with an explicit length of 7 so the character after bk stays inside
    // the view.
    const std::wstring_view refused[] = {
        L"", L".", L"..", L"bk.exe.", L"bk.exe ", L"..\\..\\Kelvanew.exe", L"a/b.exe", L"C:bk.exe", L"bk*.exe",
        L"bk?.exe", L"\"bk\".exe", L"bk<.exe", L"bk>.exe", L"bk|.exe", std::wstring_view(L"bk\0.exe", 7),
        L"bk\t.exe", L"bk\x1f.exe", L"CON", L"con.exe", L"Nul .txt", L"aux", L"PRN.bk", L"COM1.exe", L"lpt9",
        L"CONIN$", L"Kelvane.ini", L"KELVANE.INI", L"kelvanew.EXE"};
    for (const auto name : refused) EXPECT_FALSE(IsSafeInstallerFileName(name)) << std::wstring(name);
}

}  // namespace
}  // namespace kelvane
