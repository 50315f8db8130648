/*
 * Converts the settings file's boolean text: a decimal number is true exactly when one of its
 * digits is non-zero, otherwise "true" or "false" in any letter case decides; true is written as
 * "-1".
 */
#include "plugin/settings/setting_values.h"

#include <optional>

#include "common/ascii_text.h"
#include "common/errors.h"

namespace kelvane {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Blanks, an optional sign, digits with an optional fraction (at least one digit in all).
std::optional<bool> DecimalIsNonZero(std::wstring_view text) {
    // Blanks are skipped only before the number: "1 " fails the digit loop, while " -0.00" reads
    // as false and "2." as true.
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    bool anyDigit = false, nonZero = false, pointSeen = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            nonZero = nonZero || c != L'0';
        } else if (c == L'.' && !pointSeen) {
            pointSeen = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." or sign has no digit and is no number.
    if (!anyDigit) return std::nullopt;
    return nonZero;
}

}  // namespace

bool ToBoolean(std::wstring_view text) {
    // The number test runs first, so "1e3" fails it and then fails the word test too, raising the
    // error.
    if (const auto number = DecimalIsNonZero(text)) return *number;
    if (EqualsIgnoringAsciiCase(text, L"true")) return true;
    if (EqualsIgnoringAsciiCase(text, L"false")) return false;
    throw ConversionError(InvalidBooleanMessage(text));
}

std::wstring BooleanText(bool value) { return value ? L"-1" : L"0"; }

}  // namespace kelvane
