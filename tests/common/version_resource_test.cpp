// The version reader against real version resources: this test program's own (two
// translations with strings of every shape), the stand-in hosts, and files without any.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "common/errors.h"
#include "common/utf8_text.h"
#include "common/version_resource.h"
#include "common/win32_error.h"
#include "tests/support/wine_test_support.h"

namespace kelvane {
namespace {

using testing::WinePath;

std::wstring OwnExecutable() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

struct ResourceCase {
    const wchar_t* stringName;
    std::optional<std::wstring> number;  // none: a conversion error
};

TEST(ReadVersionNumber, ConvertsTheStringsOfTheFirstTranslation) {
    const ResourceCase cases[] = {
        {L"FileVersion", L"02650300"},  // the second translation says 9, 9, 9, 9
        {L"NoBlanks", L"02650300"},    {L"SingleDigits", L"02060503"}, {L"WideField", L"121000001"},
        {L"Points", std::nullopt},     {L"TwoFields", std::nullopt},   {L"BlankBeforeComma", std::nullopt},
        {L"OnlyInSecond", L""},        {L"NoSuchString", L""},
    };
    const std::wstring file = OwnExecutable();
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.stringName));
        if (c.number) {
            EXPECT_EQ(ReadVersionNumber(file, c.stringName), *c.number);
        } else {
            EXPECT_THROW(ReadVersionNumber(file, c.stringName), ConversionError);
        }
    }
}

TEST(ReadVersionNumber, ReadsTheStandInHosts) {
    EXPECT_EQ(ReadVersionNumber(WinePath(OLD_HOST_PATH), L"FileVersion"), L"02650300");
    EXPECT_EQ(ReadVersionNumber(WinePath(NEW_HOST_PATH), L"FileVersion"), L"02700000");
}

TEST(ReadVersionNumber, GivesEmptyTextWithoutAVersionResource) {
    EXPECT_EQ(ReadVersionNumber(WinePath(PROBE_PATH), L"FileVersion"), L"");
    EXPECT_EQ(ReadVersionNumber(L"C:\\no\\such\\file.exe", L"FileVersion"), L"");
}

}  // namespace
}  // namespace kelvane
