/*
 * Converts text to a 32-bit integer, raising a ConversionError for anything ParseInt32 refuses.
 */
#include "common/integer_text.h"

namespace kelvane {

int32_t ToInt32(std::wstring_view text) {
    if (const auto value = ParseInt32(text)) return *value;
    throw ConversionError(InvalidIntegerMessage(text));
}

}  // namespace kelvane
