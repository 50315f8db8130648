// What a check takes from outside itself: the manifest page's address, the publishers it trusts,
// today's date, the random draws and where the install prompt's don't-show-again record lies;
// and the one right it hands to the updater it starts, the foreground's.
// The delivered library takes the built-in address and keys, the system's clock, the generator
// seeded at start and the built-in registry key; the library's test copy takes what its test
// sets, so that a test can serve and sign its own pages, move the calendar, choose the mirrors
// and the periodic draw, and keep its record apart from other tests', and it records to which
// process it handed the foreground, which no test could see otherwise.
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

// Lets the process with that id bring its windows to the front, as this process may while the
// user's last input went to it.
void LetTakeForeground(uint32_t processId);

}  // namespace kelvane
