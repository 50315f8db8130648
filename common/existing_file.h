// Whether a path names a file, or a folder.
#pragma once

#include <string>

namespace kelvane {

// A file, not a folder, at that path.
bool IsExistingFile(const std::wstring& path) noexcept;

bool FolderExists(const std::wstring& path) noexcept;

}  // namespace kelvane
