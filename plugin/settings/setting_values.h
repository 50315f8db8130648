// How the settings file writes and reads its values: booleans as "-1"/"0", read back from a
// number or from "True"/"False"; integers as plain decimal text.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// A decimal number (fraction allowed) is true when it is not zero; otherwise "True" or "False"
// in any letter case. Anything else, the empty text included, raises a ConversionError with
// InvalidBooleanMessage.
bool ToBoolean(std::wstring_view text);

// "-1" for true, "0" for false.
std::wstring BooleanText(bool value);

}  // namespace kelvane
