// Whether a publisher vouches for a manifest page: the signature lines of its text checked with
// CNG against the public keys the build trusts, directly or through a delegation one of them
// signed (key_delegation.h). The Windows part of the manifest library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/utc_seconds.h"
#include "manifest/manifest_signature.h"

namespace kelvane {

enum class PageTrust {
    Absent,     // the page carries no signature
    Malformed,  // its signature lines are not as a signed text must end
    Invalid,    // neither a trusted key nor a key one of them currently vouches for made it
    Valid,
};

struct PageSignatureCheck {
    PageTrust trust = PageTrust::Absent;
    std::wstring installerSha256;  // with Valid: the installer's SHA-256 the publisher vouches for
};

// Checks the decoded manifest text's signature against each trusted key in turn, then against the
// key of its delegation, which must be vouched for, for the page's product and unexpired at now.
PageSignatureCheck CheckPageSignature(std::wstring_view manifestText, const std::vector<PublicKey>& trustedKeys, UtcSeconds now);

}  // namespace kelvane
