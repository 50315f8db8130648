// The keys of the updater's test copy: KELVANEW_TEST_TRUSTED_KEYS, in the build setting's form,
// when its test sets it; else none.
#include <windows.h>

#include "common/environment_variable.h"
#include "updater/updater_keys.h"

namespace kelvane {

std::vector<PublicKey> UpdaterTrustedKeys() {
    const std::wstring keys = EnvironmentVariable(L"KELVANEW_TEST_TRUSTED_KEYS");
    return keys.empty() ? std::vector<PublicKey>() : ParseTrustedKeys(keys);
}

}  // namespace kelvane
