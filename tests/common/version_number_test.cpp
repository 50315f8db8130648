/*
 * VersionNumberFromText reads four comma-separated integer fields and writes each with at least
 * two characters, zero-padded, one after another. "12, 100, 0, 1" gives "12" "100" "00" "01", that
 * is 121000001, and -1 stays "-1". A blank after a comma is allowed but one before it is not, and
 * blanks at the end are trimmed. Other tests cover SplitVersionFields naming the bad field and
 * FormatVersionNumber's order.
 */
#include "common/version_number.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/errors.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

struct VersionCase {
    const wchar_t* text;
    std::optional<std::wstring> number;  // none: a conversion error
};

const VersionCase kVersionCases[] = {
    {L"2, 65, 3, 0", L"02650300"},
    {L"2,65,3,0", L"02650300"},
    {L"2, 6, 5, 3", L"02060503"},
    {L"12, 100, 0, 1", L"121000001"},
    {L" 2,\t65,\r\n3, 0 \r\n", L"02650300"},  // blanks and control characters after "," and at the end
    {L"+2, -1, 0, 0", L"02-010000"},
    {L"2.65.3.0", std::nullopt},
    {L"2, 65", std::nullopt},
    {L"2, 65, 3", std::nullopt},
    {L"2 , 65, 3, 0", std::nullopt},  // a blank before a "," stays in its field
    {L"2, 65 , 3, 0", std::nullopt},
    {L"2, 65, 3, 0, 1", std::nullopt},
    {L"2, 65, 3, ", std::nullopt},
    {L", 65, 3, 0", std::nullopt},
    {L"2, 65, 3, 0x1", std::nullopt},
    {L"2, 65, 3, 99999999999", std::nullopt},
    {L"", std::nullopt},
};

TEST(VersionNumber, ConvertsVersionTextsOrRefusesThem) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(ToUtf8(c.text));
        if (c.number) {
            EXPECT_EQ(VersionNumberFromText(c.text), *c.number);
        } else {
            EXPECT_THROW(VersionNumberFromText(c.text), ConversionError);
        }
    }
}

TEST(VersionNumber, NamesTheOffendingFieldInTheConversionError) {
    try {
        SplitVersionFields(L"2, 65, x3, 0");
        FAIL() << "no conversion error";
    } catch (const ConversionError& e) {
        // The message is the one a bad integer gives, for the field's own text "x3".
        EXPECT_EQ(e.message(), InvalidIntegerMessage(L"x3"));
    }
}

// The order holds while the later fields stay under 100: 2, 9, 99, 99 gives 2099999, below 2100000
// for 2, 10, 0, 0.
TEST(VersionNumber, KeepsTheOrderOfVersionsAsIntegers) {
    EXPECT_EQ(FormatVersionNumber({2, 70, 0, 0}), L"02700000");
    EXPECT_LT(std::stoi(FormatVersionNumber({2, 65, 3, 0})), std::stoi(FormatVersionNumber({2, 70, 0, 0})));
    EXPECT_LT(std::stoi(FormatVersionNumber({2, 9, 99, 99})), std::stoi(FormatVersionNumber({2, 10, 0, 0})));
}

}  // namespace
}  // namespace kelvane
