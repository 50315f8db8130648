/*
 * Builds DisplayableError and the quoted-value messages that ConversionError texts are made of.
 */
#include "common/errors.h"

#include "common/utf8_text.h"

namespace kelvane {

// utf8_ is built from message_ after the move, which depends on message_ being declared before
// utf8_.
DisplayableError::DisplayableError(std::wstring message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

std::wstring QuotedInMessage(std::wstring_view value) {
    constexpr size_t kShownLength = 40;
    if (value.size() <= kShownLength) return L"'" + std::wstring(value) + L"'";
    // A 41-character value shows its first 40 characters followed by "…", all inside the quotes.
    return L"'" + std::wstring(value.substr(0, kShownLength)) + L"…'";
}

std::wstring InvalidIntegerMessage(std::wstring_view text) { return QuotedInMessage(text) + L" は整数ではありません"; }

std::wstring InvalidBooleanMessage(std::wstring_view text) { return QuotedInMessage(text) + L" は正しい論理型ではありません"; }
}  // namespace kelvane
