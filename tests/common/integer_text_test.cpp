/*
 * ParseInt32 accepts leading blanks, one sign and leading zeros, read as decimal. It refuses
 * trailing characters, a second sign, points, hex prefixes and values past the int32 range, such
 * as 2147483648. ToInt32 throws a ConversionError whose message quotes the text.
 */
#include "common/integer_text.h"
#include "common/utf8_text.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(IntegerText, AcceptsLeadingBlanksAndOneSignOnly) {
    const std::pair<std::wstring_view, std::optional<int32_t>> cases[] = {
        {L"0", 0},
        {L"02650300", 2650300},
        {L"  7", 7},
        {L"-1", -1},
        {L"+12", 12},
        {L"2147483647", 2147483647},
        {L"-2147483648", INT32_MIN},
        {L"2147483648", std::nullopt},
        {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L" ", std::nullopt},
        {L"-", std::nullopt},
        {L"7 ", std::nullopt},
        {L"2.5", std::nullopt},
        {L"0x10", std::nullopt},
        {L"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseInt32(text), expected) << ToUtf8(text);
}

TEST(IntegerText, ConversionErrorQuotesTheText) {
    try {
        ToInt32(L"abc");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), L"'abc' は整数ではありません");
    }
}

}  // namespace
}  // namespace kelvane
