/*
 * Splits the null-separated block into views, drops every TEMP and TMP entry, and appends new ones
 * that name the temp folder. It then stable-sorts all entries by name with ASCII case folded and
 * joins them into a new block.
 */
#include "updater/installer_environment.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/ascii_text.h"

namespace kelvane {
namespace {

constexpr std::array<std::wstring_view, 2> kTempVariables = {L"TEMP", L"TMP"};

// The name of an entry; those of the hidden per-drive entries ("=C:=C:\...") begin with "=",
// so the search for the end starts after it.
std::wstring_view NameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool IsTempVariable(std::wstring_view entry) {
    return std::ranges::any_of(kTempVariables,
                               [&](std::wstring_view variable) { return EqualsIgnoringAsciiCase(NameOf(entry), variable); });
}

// Each character is compared by its upper-case form, and a name sorts before longer names it
// begins, as "PATH" before "PATHEXT".
bool NameSortsBefore(std::wstring_view a, std::wstring_view b) {
    return std::ranges::lexicographical_compare(NameOf(a), NameOf(b), {}, AsciiUpper, AsciiUpper);
}

// Stops at the empty entry that ends the block, or at the end of the view when no final null is
// present.
std::vector<std::wstring_view> Entries(std::wstring_view block) {
    std::vector<std::wstring_view> entries;
    while (!block.empty() && block.front() != L'\0') {
        const size_t end = block.find(L'\0');
        entries.push_back(block.substr(0, end));
        block.remove_prefix(end == std::wstring_view::npos ? block.size() : end + 1);
    }
    return entries;
}

}  // namespace

std::wstring WithTempFolder(std::wstring_view environmentBlock, const std::wstring& tempFolder) {
    std::vector<std::wstring> tempEntries;
    // The views added to entries point into these strings, so tempEntries must live until the
    // block is built.
    for (const std::wstring_view variable : kTempVariables) tempEntries.push_back(std::wstring(variable) + L"=" + tempFolder);

    std::vector<std::wstring_view> entries = Entries(environmentBlock);
    // "Temp=..." goes too, since names are compared without regard to ASCII case.
    std::erase_if(entries, IsTempVariable);
    entries.insert(entries.end(), tempEntries.begin(), tempEntries.end());
    // Stable, so entries with equal names keep their order. Drive entries come first because "="
    // sorts below every letter.
    std::ranges::stable_sort(entries, NameSortsBefore);

    std::wstring block;
    for (const std::wstring_view entry : entries) block.append(entry).push_back(L'\0');
    // The extra null ends the block after the last entry's own null.
    block.push_back(L'\0');
    return block;
}

}  // namespace kelvane
