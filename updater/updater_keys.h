// The publishers' keys the updater trusts, built into it as into the plug-in.
#pragma once

#include <vector>

#include "manifest/manifest_signature.h"

namespace kelvane {

// None: pages are not signed, and the updater checks the installer against its fifth argument.
// The updater's test copy, never delivered, takes them from its test.
std::vector<PublicKey> UpdaterTrustedKeys();

}  // namespace kelvane
