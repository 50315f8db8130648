/*
 * Writes, parses and judges the key delegation a signed manifest page may carry, and finds which
 * trusted key stands behind a page. FindPageSigner first tries each trusted key on the page's own
 * signature. Failing that, it reads the page's single delegation line, requires the delegated key
 * to have made the page signature, and passes the delegation to JudgeDelegation. That function
 * checks in turn that a trusted key signed DelegationSignedBytes, that the product matches, and
 * that the delegation has not expired. All signature checking is done by the caller's
 * SignatureCheckFunction.
 */
#include "manifest/key_delegation.h"

#include <algorithm>
#include <vector>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/page_claims.h"
#include "manifest/update_manifest.h"

namespace kelvane {
namespace {

constexpr std::string_view kDelegationHeading = "kelvane key delegation\r\n";
// Key, product, expiry and signature, in that order.
constexpr size_t kDelegationFields = 4;

std::vector<std::wstring_view> CommaFields(std::wstring_view value) {
    std::vector<std::wstring_view> fields;
    for (size_t start = 0;;) {
        const size_t comma = value.find(L',', start);
        // An empty value yields one empty field, and a trailing comma yields a trailing empty
        // field, so "a,b," has three fields.
        fields.push_back(value.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
        if (comma == std::wstring_view::npos) return fields;
        start = comma + 1;
    }
}

template <size_t Size>
bool CopyHex(std::wstring_view text, std::array<uint8_t, Size>& bytes) {
    // BytesOfUpperHex demands exactly 2 * Size upper-case digits, and on failure the array is left
    // untouched.
    const auto read = BytesOfUpperHex(text, Size);
    if (!read) return false;
    std::copy(read->begin(), read->end(), bytes.begin());
    return true;
}

std::wstring ProductOfPage(std::wstring_view manifestText) {
    const std::optional<PageClaims> claims = ReadPageClaims(manifestText);
    // A page whose claims cannot be read gives an empty product.
    return claims ? claims->product : std::wstring();
}

bool SignedBy(const PublicKey& key, const ManifestSignature& signature, const SignatureCheckFunction& verifies) {
    // A signature text that is not upper-case hex of kSignatureBytes fails without calling
    // verifies.
    const auto bytes = BytesOfUpperHex(signature.signature, kSignatureBytes);
    return bytes && verifies(key, NarrowLatin1(signature.signedText), *bytes);
}

}  // namespace

std::string DelegationSignedBytes(const PublicKey& key, std::wstring_view product, UtcSeconds expires) {
    // Each field sits on its own CR LF line after the heading, for example
    // "key=<hex>\r\nproduct=<name>\r\nexpires=<time>\r\n"; the signature is not included.
    return std::string(kDelegationHeading) + "key=" + NarrowLatin1(UpperHexText(key)) + "\r\nproduct=" + NarrowLatin1(product) +
           "\r\nexpires=" + NarrowLatin1(UtcTimeText(expires)) + "\r\n";
}

std::wstring DelegationValue(const KeyDelegation& delegation) {
    return UpperHexText(delegation.key) + L"," + delegation.product + L"," + UtcTimeText(delegation.expires) + L"," +
           UpperHexText(delegation.signature);
}

std::optional<KeyDelegation> ParseDelegationValue(std::wstring_view value) {
    const std::vector<std::wstring_view> fields = CommaFields(value);
    // A product containing a comma splits into five fields and is refused.
    if (fields.size() != kDelegationFields) return std::nullopt;
    KeyDelegation delegation;
    const std::optional<UtcSeconds> expires = ParseUtcTime(fields[2]);
    // All four fields must parse; the product is stored only after IsProductName accepts it.
    if (!CopyHex(fields[0], delegation.key) || !IsProductName(fields[1]) || !expires || !CopyHex(fields[3], delegation.signature))
        return std::nullopt;
    delegation.product = fields[1];
    delegation.expires = *expires;
    return delegation;
}

DelegationLine ReadDelegationLine(std::wstring_view manifestText) {
    DelegationLine found;
    for (const std::wstring_view line : ManifestLines(manifestText)) {
        if (!line.starts_with(kDelegationKey)) continue;
        // A second delegation line makes the page malformed even when the first one was good.
        if (found.form != DelegationForm::Absent) return {DelegationForm::Malformed, {}};
        const std::optional<KeyDelegation> delegation = ParseDelegationValue(line.substr(kDelegationKey.size()));
        if (!delegation) return {DelegationForm::Malformed, {}};
        found = {DelegationForm::Present, *delegation};
    }
    // With no line starting with kDelegationKey, the form stays Absent.
    return found;
}

DelegationJudgement JudgeDelegation(const KeyDelegation& delegation, std::span<const PublicKey> trustedKeys,
                                    std::wstring_view pageProduct, UtcSeconds now, const SignatureCheckFunction& verifies) {
    const std::string bytes = DelegationSignedBytes(delegation.key, delegation.product, delegation.expires);
    // The first trusted key, in span order, that verifies the delegation becomes the vouching key,
    // and its index is reported.
    const auto vouching = std::find_if(trustedKeys.begin(), trustedKeys.end(),
                                       [&](const PublicKey& key) { return verifies(key, bytes, delegation.signature); });
    if (vouching == trustedKeys.end()) return {DelegationVerdict::Unvouched, 0};
    const auto position = static_cast<size_t>(vouching - trustedKeys.begin());
    if (delegation.product != pageProduct) return {DelegationVerdict::OtherProduct, position};
    // An expiry equal to now counts as passed: expires 1000 and now 1000 give Expired.
    if (now >= delegation.expires) return {DelegationVerdict::Expired, position};
    return {DelegationVerdict::Vouched, position};
}

PageSigner FindPageSigner(std::wstring_view manifestText, const ManifestSignature& signature,
                          std::span<const PublicKey> trustedKeys, UtcSeconds now, const SignatureCheckFunction& verifies) {
    PageSigner signer;
    // An absent or malformed page signature leaves kind None, and the delegation is not read.
    if (signature.form != SignatureForm::Present) return signer;
    for (size_t i = 0; i < trustedKeys.size(); ++i)
        if (SignedBy(trustedKeys[i], signature, verifies)) {
            signer.kind = PageSignerKind::Trusted;
            signer.trustedKey = i;
            return signer;
        }
    const DelegationLine line = ReadDelegationLine(manifestText);
    // An absent or malformed delegation leaves signer.delegation empty and no verdict.
    if (line.form != DelegationForm::Present) return signer;
    signer.delegation = line.delegation;
    // The page's own signature first: a delegation copied onto a page its key did not sign says
    // nothing about that page.
    if (!SignedBy(line.delegation.key, signature, verifies)) return signer;
    const DelegationJudgement judgement =
        JudgeDelegation(line.delegation, trustedKeys, ProductOfPage(manifestText), now, verifies);
    // The verdict is kept even when it is not Vouched; kind then stays None.
    signer.delegationVerdict = judgement.verdict;
    if (judgement.verdict == DelegationVerdict::Vouched) {
        signer.kind = PageSignerKind::Delegated;
        signer.trustedKey = judgement.vouchingKey;
    }
    return signer;
}

}  // namespace kelvane
