// What the stand-in host saw, one line per event, for the tests and the demo to read: a UTF-8
// text file whose lines are tab-separated fields. Each line is flushed at once, so a crash of
// the process still leaves everything that happened before it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvane::standin {

// Opens (replaces) the report file; without one, lines go nowhere.
void OpenReport(const std::wstring& path);

// One line made of the fields, separated by tabs; tabs and line breaks inside a field become blanks.
void Report(std::initializer_list<std::wstring_view> fields);

// Bytes as upper-case hexadecimal pairs without separators.
std::wstring HexBytes(std::string_view bytes);

}  // namespace kelvane::standin
