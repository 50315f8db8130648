// The keys of the updater's test copy: KELVANEW_TEST_TRUSTED_KEYS, in the build setting's form,
// when its test sets it; else none.
#include <windows.h>

#include "updater_keys.h"

namespace kelvane {

std::vector<PublicKey> UpdaterTrustedKeys() {
    wchar_t keys[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANEW_TEST_TRUSTED_KEYS", keys, 1024);
    return length > 0 && length < 1024 ? ParseTrustedKeys(keys) : std::vector<PublicKey>();
}

}  // namespace kelvane
