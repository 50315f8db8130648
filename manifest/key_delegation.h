// A key vouched for by another: the publisher's offline key signs, once, the public half of a new
// daily key, the product whose pages it may sign and the time until which it may. A page signed
// by the new key carries that delegation in a "delegation=" line, so that plug-ins which trust only
// the old pair take it; the offline key goes back in its drawer.
//
// The line's value: the delegated key (128 upper-case hexadecimal digits, X then Y), the product
// (as "product="), the expiry ("YYYY-MM-DDThh:mm:ssZ") and the delegating key's signature (r then
// s, 128 upper-case hexadecimal digits), joined by commas. The delegating key signs
// DelegationSignedBytes, whose first line no manifest text has and whose last is no "sha256="
// line, so that neither kind of signature can stand for the other.
//
// Only a key the build trusts may delegate, one step deep: a delegated key vouches for no further
// key. The product binds the delegation: a key delegated for one product's pages signs no page of
// another, even for a build whose trusted key would have signed that one itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/utc_seconds.h"
#include "manifest/manifest_signature.h"

namespace kelvane {

struct KeyDelegation {
    PublicKey key{};
    std::wstring product;
    UtcSeconds expires = 0;
    std::array<uint8_t, kSignatureBytes> signature{};
};

// What the delegating key signs: the delegation without its signature, as ASCII lines.
std::string DelegationSignedBytes(const PublicKey& key, std::wstring_view product, UtcSeconds expires);

// The value of the "delegation=" line, and back; nothing for a value not exactly of that form.
std::wstring DelegationValue(const KeyDelegation& delegation);
std::optional<KeyDelegation> ParseDelegationValue(std::wstring_view value);

enum class DelegationForm { Absent, Malformed, Present };

struct DelegationLine {
    DelegationForm form = DelegationForm::Absent;
    KeyDelegation delegation;  // with Present
};

// The "delegation=" line of a manifest text (every line ended by CR LF), read only at the start of
// a line; two such lines, or a value not of the form, are malformed.
DelegationLine ReadDelegationLine(std::wstring_view manifestText);

// Whether a key verifies a signature (r then s) over the bytes, with whatever cryptography the
// caller has.
using SignatureCheckFunction =
    std::function<bool(const PublicKey& key, std::string_view bytes, std::span<const uint8_t> signature)>;

enum class DelegationVerdict {
    Vouched,
    Unvouched,     // no trusted key signed it
    OtherProduct,  // the page is for another product than the delegation
    Expired,
};

struct DelegationJudgement {
    DelegationVerdict verdict = DelegationVerdict::Unvouched;
    size_t vouchingKey = 0;  // the trusted key's position, once a trusted key signed it
};

// How a delegation stands for a page of the product, in that order of the verdicts. An expiry
// equal to now has passed.
DelegationJudgement JudgeDelegation(const KeyDelegation& delegation, std::span<const PublicKey> trustedKeys,
                                    std::wstring_view pageProduct, UtcSeconds now, const SignatureCheckFunction& verifies);

enum class PageSignerKind { None, Trusted, Delegated };

struct PageSigner {
    PageSignerKind kind = PageSignerKind::None;
    size_t trustedKey = 0;                               // Trusted: the key that signed; Delegated: the key that vouched
    std::optional<KeyDelegation> delegation;             // as carried, when the page carries one well-formed
    std::optional<DelegationVerdict> delegationVerdict;  // when a carried delegation was judged
};

// Who vouches for a page whose signature lines are present: a trusted key that made the page's
// signature, else the key of a delegation that a trusted key vouches for, for the page's own
// product (its "product=" claim) and not expired, when that key made it.
PageSigner FindPageSigner(std::wstring_view manifestText, const ManifestSignature& signature,
                          std::span<const PublicKey> trustedKeys, UtcSeconds now, const SignatureCheckFunction& verifies);

}  // namespace kelvane
