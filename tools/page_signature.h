// The signature lines on the publisher's side: which manifest texts a signature can cover, the
// lines a signed text ends with, and what the signature of a decoded manifest text says.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "manifest/key_delegation.h"
#include "manifest/page_claims.h"
#include "tools/manifest_signing.h"

namespace kelvane::publish {

// Throws std::runtime_error naming what a signed text may not hold: a NUL, a CR or LF that is not
// part of a CR LF (the plug-in's decoding would change either, so that the signed bytes would
// differ), a byte outside ASCII, and any key of the lines a signature adds ("sha256=", "sig=" and
// the page's claims) anywhere (a reader that looks for a key wherever it first occurs would find it
// there).
void RefuseUnsignableText(std::string_view manifestText);

// The text with the lines of the page's claims, the delegation line when not empty (CR LF ended),
// the "sha256=" line of the installer's SHA-256 digest text and, last, the "sig=" line signing
// everything before it.
std::string SignManifestText(std::string_view manifestText, const PageClaims& claims, std::string_view delegationLine,
                             std::string_view installerSha256, const ManifestSigner& signer);

enum class SignatureCheck { Valid, Invalid, Absent };

// Whether the verifier's keys made the signature of the manifest in the page, as resign asks of a
// page before it signs it again; a malformed signature is invalid. Unlike the plug-in's trust in a
// page, this weighs no claims, expiry or delegation.
SignatureCheck VerifyPageSignature(std::string_view page, int key, const SignatureVerifier& verifier);

// Who vouches for the page among the keys, directly or through its delegation, at the time given.
PageSigner SignerOfPage(std::string_view page, int key, std::span<const PublicKey> keys, UtcSeconds now);

// The delegation line of a signed page (CR LF ended), or empty.
std::string DelegationLineOf(std::wstring_view manifestText);

// The signed page's lines re-signed: every line as it was but "serial=", "product=", "expires="
// and "delegation=", which become the claims' own and the delegation line given (none when
// empty), in the order SignManifestText writes them. Throws std::runtime_error unless the page
// carries well-formed signature lines.
std::string ResignManifestText(std::wstring_view manifestText, const PageClaims& claims, std::string_view delegationLine,
                               const ManifestSigner& signer);

// "valid", "invalid" or "absent".
std::string_view NameOf(SignatureCheck check);

// Throws std::runtime_error unless a page just signed carries the installer's SHA-256 digest
// text, the claims and a signature that the key's public half verifies.
void RefuseUnlessSignatureReadsBack(std::string_view page, int key, std::string_view installerSha256, const PageClaims& claims,
                                    const PublicKey& publicKey);

}  // namespace kelvane::publish
