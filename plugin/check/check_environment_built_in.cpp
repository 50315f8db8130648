// The delivered library's check environment: nothing in it can be changed from outside.
#include <windows.h>

#include "build_settings.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/shared_random.h"
#include "plugin/dialogs/dsa_dialogs.h"
#include "trusted_keys.h"

namespace kelvane {

std::wstring ManifestPageAddress() { return settings::kManifestUrl; }

// The build checked the setting's form.
std::vector<PublicKey> TrustedKeys() { return ParseTrustedKeys(settings::kTrustedPublicKeys); }

CalendarDate Today() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

uint32_t DrawForCheck() { return DrawRandom32(); }

std::wstring ConfirmationStoreKey() { return std::wstring(kDsaStoreKey); }

void LetTakeForeground(uint32_t processId) { ::AllowSetForegroundWindow(processId); }

}  // namespace kelvane
