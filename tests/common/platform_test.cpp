// Facts of the platform that the rest of the tests rely on.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/code_page_text.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

TEST(Platform, RunsWithTheJapaneseAnsiCodePage) { EXPECT_EQ(::GetACP(), 932u); }

TEST(Platform, ConvertsShiftJisBothWays) {
    const std::string bytes = ToCodePage(L"設定を保存しました。", kShiftJisCodePage);
    EXPECT_EQ(bytes.size(), 20u);
    EXPECT_EQ(ToWide(bytes, kShiftJisCodePage), L"設定を保存しました。");
    EXPECT_EQ(ToCodePage(L"\u00e9", CP_ACP), "?");  // not representable in code page 932
}

TEST(Platform, Win32ErrorCarriesOperationAndCode) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    const Win32Error error(L"CreateFileW");
    EXPECT_EQ(error.code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(error.message().find(L"CreateFileW"), std::wstring::npos);
    EXPECT_NE(error.message().find(L"2"), std::wstring::npos);
}

}  // namespace
}  // namespace kelvane
