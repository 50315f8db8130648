// The file a delegation travels in from the offline key's drawer to the daily signing: its one
// line exactly as a page carries it.
#pragma once

#include <filesystem>
#include <string>

#include "manifest/key_delegation.h"

namespace kelvane::publish {

// Reads the delegation of --delegation FILE. Throws std::runtime_error naming the option unless
// the file holds one well-formed delegation line.
KeyDelegation ReadDelegationFile(const std::filesystem::path& path);

// The line a page carries, CR LF ended.
std::string DelegationLineText(const KeyDelegation& delegation);

// Throws std::runtime_error unless the delegation fits a page signed by the key for the product
// and still holds now; warns when it ends before the page's expiry.
void RefuseUnfitDelegation(const KeyDelegation& delegation, const PublicKey& signingKey, std::wstring_view product,
                           UtcSeconds now, UtcSeconds pageExpires);

}  // namespace kelvane::publish
