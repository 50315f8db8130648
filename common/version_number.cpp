#include "common/version_number.h"

#include "common/ascii_text.h"
#include "common/integer_text.h"

namespace kelvane {
namespace {

// "%.2d": at least two digits, a minus sign in front of them.
std::wstring TwoDigitsAtLeast(int32_t value) {
    const int64_t wide = value;
    std::wstring digits = std::to_wstring(wide < 0 ? -wide : wide);
    if (digits.size() < 2) digits.insert(0, 1, L'0');
    return wide < 0 ? L"-" + digits : digits;
}

}  // namespace

std::wstring FormatVersionNumber(const VersionFields& fields) {
    std::wstring text;
    for (const int32_t field : fields) text += TwoDigitsAtLeast(field);
    return text;
}

VersionFields SplitVersionFields(std::wstring_view text) {
    VersionFields fields{};
    std::wstring_view rest = text;
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        // Without a "," the field is empty (and fails to convert) while the rest stays whole.
        const size_t comma = rest.find(L',');
        const std::wstring_view field = comma == std::wstring_view::npos ? std::wstring_view{} : rest.substr(0, comma);
        fields[i] = ToInt32(field);
        rest = TrimBlanksAndControls(comma == std::wstring_view::npos ? rest : rest.substr(comma + 1));
    }
    fields.back() = ToInt32(TrimBlanksAndControls(rest));
    return fields;
}

std::wstring VersionNumberFromText(std::wstring_view text) { return FormatVersionNumber(SplitVersionFields(text)); }

}  // namespace kelvane
