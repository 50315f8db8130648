#include "plugin/entry/working_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "common/existing_file.h"
#include "common/special_folder.h"
#include "common/system_version.h"

namespace kelvane {
namespace {

constexpr int kRoamingAppDataFolder = 26;  // CSIDL_APPDATA
constexpr wchar_t kWorkingFolderName[] = L"Kelvane\\";

}  // namespace

std::wstring TempPathBeside(const std::wstring& modulePath) {
    const std::wstring::size_type lastSeparator = modulePath.rfind(L'\\');
    const std::wstring folder = lastSeparator == std::wstring::npos ? std::wstring() : modulePath.substr(0, lastSeparator);
    return folder + L"\\" + kWorkingFolderName;
}

std::wstring PrepareAppPath(const std::wstring& tempPath) {
    if (!IsVistaOrLater()) return tempPath;
    const std::wstring roaming = GetSpecialFolder(kRoamingAppDataFolder);
    // A shell that cannot name the folder gives "\" alone: the root of the current drive is no
    // place for settings and downloads, the folder beside the library is.
    if (roaming.size() <= 1) return tempPath;
    const std::wstring appPath = roaming + kWorkingFolderName;
    // The shell's call rather than std::filesystem, whose runtime (paths, streams, every locale
    // facet) would be most of the library's size. A failure shows later, when settings are saved.
    if (!FolderExists(appPath)) ::SHCreateDirectoryExW(nullptr, appPath.c_str(), nullptr);
    return appPath;
}

}  // namespace kelvane
