#include "updater_arguments.h"

namespace kelvane {

UpdaterArguments ReadUpdaterArguments(const std::vector<std::wstring>& commandLine) {
    const auto argument = [&](size_t position) {
        return position < commandLine.size() ? commandLine[position] : std::wstring();
    };
    return {argument(1), argument(2), argument(3), argument(4)};
}

std::wstring_view FileNamePart(std::wstring_view path) {
    const size_t delimiter = path.find_last_of(L"\\:");
    return delimiter == std::wstring_view::npos ? path : path.substr(delimiter + 1);
}

bool IsHostInstallerName(std::wstring_view path) { return FileNamePart(path).starts_with(L"bk"); }

ArgumentVerdict CheckArguments(const UpdaterArguments& arguments,
                               const std::function<bool(const std::wstring&)>& fileExists) {
    if (arguments.installerPath.empty()) return ArgumentVerdict::EndQuietly;
    if (!fileExists(arguments.installerPath)) return ArgumentVerdict::InstallerMissing;
    if (!IsHostInstallerName(arguments.installerPath)) return ArgumentVerdict::NotAnInstaller;
    if (arguments.commandWord != L"install" || arguments.expectedHostDigest.empty()) return ArgumentVerdict::WrongUsage;
    return ArgumentVerdict::Accepted;
}

std::wstring InstallerParameters(const UpdaterArguments& arguments) {
    return arguments.silentFlag.empty() ? std::wstring() : std::wstring(L"s");
}

}  // namespace kelvane
