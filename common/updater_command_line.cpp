#include "common/updater_command_line.h"

#include <algorithm>
#include <stdexcept>

#include "common/control_characters.h"

namespace kelvane {
namespace {

// Windows splits a command line at blanks outside double quotes and reads a backslash before a
// double quote as an escape; a line break or control character has no business in a path or a
// digest. A value free of all of these stands in its quotes as it is.
bool ChangesTheSplit(std::wstring_view value) {
    const bool hasQuoteOrControl =
        std::any_of(value.begin(), value.end(), [](wchar_t c) { return c == L'"' || IsControlCharacter(c); });
    return hasQuoteOrControl || value.ends_with(L'\\');
}

std::wstring Quoted(std::wstring_view value) {
    if (ChangesTheSplit(value)) throw std::invalid_argument("a value of the updater's command line would change its split");
    return L"\"" + std::wstring(value) + L"\"";
}

}  // namespace

std::wstring UpdaterParameterText(const std::wstring& installerPath, const std::wstring& expectedHostDigest, bool silent,
                                  const std::wstring& installerDigest) {
    // The empty quoted argument keeps the installer digest fifth when the install is not silent.
    return Quoted(installerPath) + L" " + Quoted(expectedHostDigest) + L" " + kInstallCommandWord +
           (silent ? L" S " : L" \"\" ") + Quoted(installerDigest);
}

UpdaterArguments ReadUpdaterArguments(const std::vector<std::wstring>& commandLine) {
    const auto argument = [&](size_t position) { return position < commandLine.size() ? commandLine[position] : std::wstring(); };
    return {argument(1), argument(2), argument(3), argument(4), argument(5)};
}

}  // namespace kelvane
