// What a check takes from outside itself: the manifest page's address, the publishers it trusts,
// today's date, the random draws and where the install prompt's don't-show-again record lies.
// The delivered library takes the built-in address and keys, the system's clock, the generator
// seeded at start and the built-in registry key; the library's test copy takes what its test
// sets, so that a test can serve and sign its own pages, move the calendar, choose the mirrors
// and the periodic draw, and keep its record apart from other tests'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manifest/manifest_signature.h"
#include "plugin/check/file_date_stamp.h"

namespace kelvane {

std::wstring ManifestPageAddress();

// The public keys whose signature a page needs; none: pages are taken unsigned, as ever.
std::vector<PublicKey> TrustedKeys();

// Today in local time.
CalendarDate Today();

// A draw uniform over all 32-bit values, for the mirror pick and the periodic trigger.
uint32_t DrawForCheck();

// The key below HKEY_CURRENT_USER that holds the install prompt's record.
std::wstring ConfirmationStoreKey();

}  // namespace kelvane
