// Failures that carry a message for the user, in the product's own words.
#pragma once

#include <exception>
#include <string>

namespace kelvane {

// Base of every failure whose text may be shown as it stands: in the window's status text,
// a message dialog or the updater's console.
class DisplayableError : public std::exception {
public:
    explicit DisplayableError(std::wstring message);
    const std::wstring& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::wstring message_;
    std::string utf8_;
};

// A text that must be an integer or a boolean and is not.
class ConversionError : public DisplayableError {
public:
    using DisplayableError::DisplayableError;
};

// A value in single quotes for a message line; a long one cut after 40 characters with "…", so
// that a value of any length leaves the line readable.
std::wstring QuotedInMessage(std::wstring_view value);

// The messages of the two conversions, with the offending text in place of "%s".
std::wstring InvalidIntegerMessage(std::wstring_view text);
std::wstring InvalidBooleanMessage(std::wstring_view text);

}  // namespace kelvane
