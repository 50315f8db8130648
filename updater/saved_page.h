// The manifest page that the plug-in saved beside the installer, judged by the elevated part
// against its own keys: it takes nothing on the word of the unelevated side.
#pragma once

#include <string>
#include <vector>

#include "common/updater_command_line.h"
#include "manifest/manifest_signature.h"

namespace kelvane {

// The installer's SHA-256 that the saved page vouches for. Raises a DisplayableError of one line,
// which never quotes the page, when the page saved under the installer's name cannot be read,
// no trusted key signed it (an unsigned page and a malformed signature included), it is without
// its claims (an expiry included), for another product than the build's or expired, its host
// digest ("b2md5=") is not the second argument, or its host version ("ver=") is not newer than the
// version of the host executable that the uninstall entry names.
std::wstring InstallerDigestVouchedByPage(const UpdaterArguments& arguments, const std::vector<PublicKey>& trustedKeys);

}  // namespace kelvane
