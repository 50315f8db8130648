#include "common/ascii_text.h"

#include <gtest/gtest.h>

#include "common/utf8_text.h"

namespace kelvane {
namespace {

// Whatever the locale would fold: a host, a path or a proxy entry compares the same everywhere.
TEST(AsciiText, LowersTheAsciiLettersAlone) {
    const struct {
        std::wstring_view text, lowered;
    } cases[] = {
        {L"", L""},
        {L"Kelvanew.EXE", L"kelvanew.exe"},
        {L"@[`{AZaz09", L"@[`{azaz09"},
        {L"\u00c9COLE\u0130\u212a", L"\u00c9cole\u0130\u212a"},  // É, dotted İ and the Kelvin sign stay
        {L"C:\\\u30e6\u30fc\u30b6\u30fc\\Kelvane\\", L"c:\\\u30e6\u30fc\u30b6\u30fc\\kelvane\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(AsciiLowered(c.text), c.lowered) << ToUtf8(c.text);
}

}  // namespace
}  // namespace kelvane
