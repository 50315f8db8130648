/*
 * Tests ToBoolean and BooleanText. Any text that parses as a number converts, nonzero to true, and
 * so does True or False in any letter case. Every other text throws a ConversionError whose
 * message is InvalidBooleanMessage of that text. Writing gives -1 and 0, which read back.
 */
#include "plugin/settings/setting_values.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/utf8_text.h"

namespace kelvane {
namespace {

TEST(SettingValues, BooleanTextsThatConvert) {
    const struct {
        const wchar_t* text;
        bool value;
    } cases[] = {
        {L"-1", true},  {L"1", true},    {L"2.5", true},    {L"True", true},   {L"TRUE", true}, {L"tRuE", true}, {L"0", false},
        {L"-0", false}, {L"0.0", false}, {L"False", false}, {L"false", false}, {L" 1", true},   {L"+3", true},   {L".5", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ToBoolean(c.text), c.value) << ToUtf8(c.text);
}

TEST(SettingValues, BooleanTextsThatDoNotConvertNameTheText) {
    // Rejected: empty text, a lone sign or point, trailing characters, a second point, and
    // full-width letters.
    for (const wchar_t* text : {L"", L"yes", L"Truee", L"1.2.3", L"-", L".", L"1x", L"Ｔｒｕｅ"}) {
        try {
            ToBoolean(text);
            ADD_FAILURE() << "converted: " << ToUtf8(text);
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), InvalidBooleanMessage(text));
        }
    }
}

TEST(SettingValues, BooleansAreWrittenAsMinusOneAndZero) {
    EXPECT_EQ(BooleanText(true), L"-1");
    EXPECT_EQ(BooleanText(false), L"0");
    EXPECT_TRUE(ToBoolean(BooleanText(true)));
    EXPECT_FALSE(ToBoolean(BooleanText(false)));
}

}  // namespace
}  // namespace kelvane
