// A publisher for the tests: a key pair of its own, made fresh by CNG when the test runs, that
// signs manifest texts the way the publishing tool does and gives its public key in the form of
// the build setting. No key of the tests is ever stored.
#pragma once

#include <string>
#include <string_view>

#include "common/cng_handles.h"
#include "manifest/manifest_signature.h"
#include "manifest/page_claims.h"

namespace kelvane::testing {

class TestPublisher {
public:
    TestPublisher();

    // 128 upper-case hexadecimal digits, X then Y.
    std::wstring PublicKeyText() const;
    PublicKey Key() const;

    // The signature of the text (its SHA-256 signed by ECDSA P-256) as r then s in upper-case
    // hexadecimal.
    std::string SignatureOf(std::string_view signedText) const;

    // What a page the build believes says of itself: serial 1000, the build's product and an
    // expiry 30 days from now.
    static PageClaims CurrentClaims();

    // The manifest text (every line ended by CR LF) followed by the claims' lines (CurrentClaims
    // unless given), "sha256=" with the installer's digest text and the "sig=" line that signs all
    // before it.
    std::string Sign(std::string_view manifestText, std::string_view installerSha256) const;
    std::string Sign(std::string_view manifestText, std::string_view installerSha256, const PageClaims& claims) const;
    // The same with whatever claim lines the text already holds, for pages the tool would refuse.
    std::string SignWithClaimLines(std::string_view manifestText, std::string_view installerSha256) const;

    // This publisher vouching for another's key: the "delegation=" line, CR LF ended.
    std::string DelegationLineFor(const TestPublisher& delegate, std::wstring_view product, UtcSeconds expires) const;
    // A page signed by this key carrying a delegation line after the claims.
    std::string SignDelegated(std::string_view manifestText, std::string_view installerSha256, std::string_view delegationLine,
                              const PageClaims& claims = CurrentClaims()) const;

private:
    UniqueAlgorithm algorithm_;
    UniqueKey key_;
};

}  // namespace kelvane::testing
