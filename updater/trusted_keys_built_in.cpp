// The delivered updater's keys: the build's, nothing from outside.
#include "trusted_keys.h"
#include "updater/updater_keys.h"

namespace kelvane {

std::vector<PublicKey> UpdaterTrustedKeys() { return ParseTrustedKeys(settings::kTrustedPublicKeys); }

}  // namespace kelvane
