// Whether a publisher vouches for a manifest page: the signature lines of its text checked with
// CNG against the public keys the build trusts. The Windows part of the manifest library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest_signature.h"

namespace kelvane {

enum class PageTrust {
    Absent,     // the page carries no signature
    Malformed,  // its signature lines are not as a signed text must end
    Invalid,    // no trusted key made this signature over this text
    Valid,
};

struct PageSignatureCheck {
    PageTrust trust = PageTrust::Absent;
    std::wstring installerSha256;  // with Valid: the installer's SHA-256 the publisher vouches for
};

// Checks the decoded manifest text's signature against each trusted key in turn.
PageSignatureCheck CheckPageSignature(std::wstring_view manifestText, const std::vector<PublicKey>& trustedKeys);

}  // namespace kelvane
