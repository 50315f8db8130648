#include "common/installer_file_name.h"

#include <algorithm>
#include <array>

#include "common/ascii_text.h"

namespace kelvane {
namespace {

bool IsForbiddenCharacter(wchar_t c) {
    return c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}

// Windows opens the device, not a file, for these names whatever extension follows them
// ("nul.exe", "COM1 .txt").
bool IsDeviceName(std::wstring_view name) {
    std::wstring_view stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::any_of(kPlain.begin(), kPlain.end(), [&](std::wstring_view d) { return EqualsIgnoringAsciiCase(stem, d); }))
        return true;
    if (stem.size() != 4 || stem[3] < L'1' || stem[3] > L'9') return false;
    return EqualsIgnoringAsciiCase(stem.substr(0, 3), L"COM") || EqualsIgnoringAsciiCase(stem.substr(0, 3), L"LPT");
}

bool IsOwnFile(std::wstring_view name) {
    return EqualsIgnoringAsciiCase(name, L"Kelvane.ini") || EqualsIgnoringAsciiCase(name, L"Kelvanew.exe");
}

}  // namespace

bool IsSafeInstallerFileName(std::wstring_view name) {
    if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
    if (std::any_of(name.begin(), name.end(), IsForbiddenCharacter)) return false;
    return !IsDeviceName(name) && !IsOwnFile(name);
}

}  // namespace kelvane
