// The protected copy's decisions that need no Windows header (protected_copy.h makes the copy).
// Where the copy of the installer really lies is judged from the paths the file system gives for
// the open folder and the open copy: whatever a name might have led to, only a file directly in
// this run's folder is run.
#pragma once

#include <string_view>

namespace kelvane {

// True when filePath names an entry directly inside folderPath, both as GetFinalPathNameByHandleW
// gives them for open handles (so written the same way, case included).
bool LiesDirectlyIn(std::wstring_view folderPath, std::wstring_view filePath);

}  // namespace kelvane
