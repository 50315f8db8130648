// UTF-8 of a wide text, for logs, what() and the bytes of the tools and tests; beside the Latin-1
// pair (latin1.h) and the code pages of the host and the console (code_page_text.h).
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// UTF-8 of a wide text (UTF-16 on Windows, UTF-32 elsewhere); an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

}  // namespace kelvane
