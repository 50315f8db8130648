#include "updater/installer_environment.h"

#include <array>

#include "common/ascii_text.h"

namespace kelvane {
namespace {

constexpr std::array<std::wstring_view, 2> kTempVariables = {L"TEMP", L"TMP"};

bool IsTempVariable(std::wstring_view entry) {
    // Names of the hidden per-drive entries ("=C:=C:\...") begin with "=", so the search starts after it.
    const size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring_view::npos) return false;
    const std::wstring_view name = entry.substr(0, equals);
    for (const std::wstring_view variable : kTempVariables)
        if (EqualsIgnoringAsciiCase(name, variable)) return true;
    return false;
}

}  // namespace

std::wstring WithTempFolder(std::wstring_view environmentBlock, const std::wstring& tempFolder) {
    std::wstring block;
    while (!environmentBlock.empty() && environmentBlock.front() != L'\0') {
        const size_t end = environmentBlock.find(L'\0');
        const std::wstring_view entry = environmentBlock.substr(0, end);
        if (!IsTempVariable(entry)) block.append(entry).push_back(L'\0');
        environmentBlock.remove_prefix(end == std::wstring_view::npos ? environmentBlock.size() : end + 1);
    }
    for (const std::wstring_view variable : kTempVariables)
        block.append(variable).append(L"=").append(tempFolder).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace kelvane
