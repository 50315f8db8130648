/*
 * Decides whether the updater's arguments allow an install and turns a refusal into its console
 * text. CheckArguments stops at the first failure, in this order: an empty path, a missing file,
 * an unusable file name, and then the command word and digests. ArgumentRefusal maps the verdict
 * to its message. InstallerParameters derives the installer's one parameter from the silent flag.
 */
#include "updater/updater_arguments.h"

#include "common/digest_text.h"
#include "common/installer_file_name.h"
#include "updater/updater_messages.h"

namespace kelvane {
namespace {

bool IsWellFormedInstallerDigest(const std::wstring& digest, bool signedPages) {
    // With signed pages, only a digest naming SHA-256 passes, so an empty one fails.
    if (signedPages) return DigestAlgorithmNamedBy(digest) == DigestAlgorithm::Sha256;
    // Without signing, an empty digest passes, and so does any digest whose algorithm is
    // recognised.
    return digest.empty() || DigestAlgorithmNamedBy(digest).has_value();
}

}  // namespace

ArgumentVerdict CheckArguments(const UpdaterArguments& arguments, const std::function<bool(const std::wstring&)>& fileExists,
                               bool signedPages) {
    if (arguments.installerPath.empty()) return ArgumentVerdict::EndQuietly;
    if (!fileExists(arguments.installerPath)) return ArgumentVerdict::InstallerMissing;
    if (!IsUsableInstallerPath(arguments.installerPath)) return ArgumentVerdict::NotAnInstaller;
    if (arguments.commandWord != kInstallCommandWord || arguments.expectedHostDigest.empty() ||
        !IsWellFormedInstallerDigest(arguments.installerDigest, signedPages))
        return ArgumentVerdict::WrongUsage;
    return ArgumentVerdict::Accepted;
}

std::wstring ArgumentRefusal(ArgumentVerdict verdict, const UpdaterArguments& arguments) {
    switch (verdict) {
    case ArgumentVerdict::InstallerMissing: return messages::InstallerMissing(arguments.installerPath);
    case ArgumentVerdict::NotAnInstaller: return messages::NotAnInstaller(arguments.installerPath);
    // WrongUsage gets the fixed usage text here, and so would EndQuietly or Accepted if passed in.
    default: return messages::kWrongUsage;
    }
}

std::wstring InstallerParameters(const UpdaterArguments& arguments) {
    return arguments.silentFlag.empty() ? std::wstring() : std::wstring(L"s");
}

}  // namespace kelvane
