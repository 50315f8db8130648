/*
 * Judges names taken from outside before they become download or installer paths.
 * IsSafeInstallerFileName rejects whatever Windows would read as a path, a device or one of the
 * plug-in's own files. FindInstallerNameFault then adds the "bk" prefix and the ".exe" ending, in
 * that order. The path tests first cut the file name part with FileNamePart, so the same rules
 * hold whichever separator precedes it.
 */
#include "common/installer_file_name.h"

#include <algorithm>
#include <array>

#include "common/ascii_text.h"
#include "common/product_files.h"

namespace kelvane {
namespace {

bool IsForbiddenCharacter(wchar_t c) { return c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos; }

// Windows reads the superscript digits as port numbers too ("COM¹" is COM1), and reserves
// port 0 by name.
bool IsPortNumber(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3'; }

// Windows opens the device, not a file, for these names whatever extension follows them
// ("nul.exe", "COM1 .txt").
bool IsDeviceName(std::wstring_view name) {
    // Only the part before the first dot counts, less trailing blanks: "COM1 .txt" gives "COM1"
    // and "nul.tar.gz" gives "nul".
    std::wstring_view stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::any_of(kPlain.begin(), kPlain.end(), [&](std::wstring_view d) { return EqualsIgnoringAsciiCase(stem, d); }))
        return true;
    // A port name is exactly three letters and one digit, so "LPT²" matches and "COM10", five
    // characters long, does not.
    if (stem.size() != 4 || !IsPortNumber(stem[3])) return false;
    return EqualsIgnoringAsciiCase(stem.substr(0, 3), L"COM") || EqualsIgnoringAsciiCase(stem.substr(0, 3), L"LPT");
}

bool IsOwnFile(std::wstring_view name) {
    return EqualsIgnoringAsciiCase(name, kSettingsFileName) || EqualsIgnoringAsciiCase(name, kUpdaterFileName);
}

}  // namespace

bool IsSafeInstallerFileName(std::wstring_view name) {
    // A trailing dot or space is refused because Windows drops it when opening, so the name on
    // disk would differ from the one checked.
    if (name.empty() || name.size() > kMaxFileNameLength || name.back() == L'.' || name.back() == L' ') return false;
    if (std::any_of(name.begin(), name.end(), IsForbiddenCharacter)) return false;
    return !IsDeviceName(name) && !IsOwnFile(name);
}

std::wstring_view FileNamePart(std::wstring_view path) {
    const size_t delimiter = path.find_last_of(L"\\/:");
    return delimiter == std::wstring_view::npos ? path : path.substr(delimiter + 1);
}

namespace {

bool BeginsWithBk(std::wstring_view name) { return name.starts_with(L"bk"); }

bool EndsInProgramExtension(std::wstring_view name) {
    constexpr std::wstring_view kProgramExtension = L".exe";
    // The length covers two characters for "bk" plus the four of ".exe": "bk.exe" (6) reaches the
    // comparison, "b.exe" (5) does not.
    return name.size() >= 2 + kProgramExtension.size() &&
           EqualsIgnoringAsciiCase(name.substr(name.size() - kProgramExtension.size()), kProgramExtension);
}

}  // namespace

bool IsHostInstallerName(std::wstring_view path) {
    const std::wstring_view name = FileNamePart(path);
    return BeginsWithBk(name) && EndsInProgramExtension(name);
}

InstallerNameFault FindInstallerNameFault(std::wstring_view name) {
    if (!IsSafeInstallerFileName(name)) return InstallerNameFault::NotPlainFileName;
    if (!BeginsWithBk(name)) return InstallerNameFault::NotBeginningWithBk;
    if (!EndsInProgramExtension(name)) return InstallerNameFault::NotEndingInExe;
    return InstallerNameFault::None;
}

bool IsUsableInstallerFileName(std::wstring_view name) { return FindInstallerNameFault(name) == InstallerNameFault::None; }

bool IsUsableInstallerPath(std::wstring_view path) {
    const std::wstring_view name = FileNamePart(path);
    // The folder is whatever precedes the name. For "bk/../bk270.exe" the name is "bk270.exe" and
    // the folder is "bk/../", which ends with "/", so the path is refused.
    const std::wstring_view folder = path.substr(0, path.size() - name.size());
    return IsUsableInstallerFileName(name) && !folder.ends_with(L'/');
}

}  // namespace kelvane
