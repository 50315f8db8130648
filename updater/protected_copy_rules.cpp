/*
 * Judges, by comparing two final paths as plain text, whether a file lies directly in a folder.
 */
#include "updater/protected_copy_rules.h"

namespace kelvane {

bool LiesDirectlyIn(std::wstring_view folderPath, std::wstring_view filePath) {
    if (folderPath.empty() || folderPath.ends_with(L'\\') || !filePath.starts_with(folderPath)) return false;
    const std::wstring_view rest = filePath.substr(folderPath.size());
    // With folder C:\A, the file C:\A\x passes, while C:\A\b\x and C:\AB\x both fail.
    return rest.size() > 1 && rest.front() == L'\\' && rest.find_first_of(L"\\/", 1) == std::wstring_view::npos;
}

}  // namespace kelvane
