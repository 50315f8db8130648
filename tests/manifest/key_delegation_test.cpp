// Who vouches for a page: the delegation's form and the decision, with a stand-in signature
// (a hash of key and bytes) so that every verdict is reachable without cryptography. The real
// signatures are checked by the plug-in's and the updater's tables under Wine.
#include "manifest/key_delegation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/page_claims.h"

namespace kelvane {
namespace {

// A fixed current time in UTC seconds keeps expiry comparisons independent of the clock.
constexpr UtcSeconds kNow = 1798761600;  // 2027-01-01
constexpr UtcSeconds kDay = 86400;

// Fills every byte with the number, so keys 1 to 4 are distinct and the role names given to them
// in each test are only labels.
PublicKey KeyNumbered(uint8_t number) {
    PublicKey key{};
    key.fill(number);
    return key;
}

// Hashes the key bytes followed by the signed bytes, then repeats the hash's bytes across the
// signature. Byte i is hash byte i mod sizeof hash, so with an 8-byte size_t, bytes 0 and 8 match.
std::array<uint8_t, kSignatureBytes> StandInSignature(const PublicKey& key, std::string_view bytes) {
    const size_t hash = std::hash<std::string>()(std::string(key.begin(), key.end()) + std::string(bytes));
    std::array<uint8_t, kSignatureBytes> signature{};
    for (size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<uint8_t>(hash >> (8 * (i % sizeof hash)));
    return signature;
}

bool StandInVerifies(const PublicKey& key, std::string_view bytes, std::span<const uint8_t> signature) {
    const auto expected = StandInSignature(key, bytes);
    // The four-iterator std::equal also requires equal lengths, so a shorter or longer signature
    // fails.
    return std::equal(signature.begin(), signature.end(), expected.begin(), expected.end());
}

KeyDelegation Delegate(const PublicKey& from, const PublicKey& to, std::wstring product, UtcSeconds expires) {
    KeyDelegation delegation{to, std::move(product), expires, {}};
    // The signature starts zeroed and is computed over the fields already stored, using the
    // moved-in product rather than the moved-from parameter.
    delegation.signature = StandInSignature(from, DelegationSignedBytes(to, delegation.product, expires));
    return delegation;
}

// A page of the product signed by the key, carrying the delegation line when given.
std::wstring SignedPage(const PublicKey& signer, std::wstring_view product, const std::optional<KeyDelegation>& delegation) {
    // The page claims expire 30 days after kNow, well past every time used below.
    std::wstring text = L"count=0\r\nver=2.70:02700000\r\n" +
                        PageClaimLines({.serial = 5, .product = std::wstring(product), .expires = kNow + 30 * kDay});
    // The delegation line sits before the digest and signature lines, so the page signature covers
    // it.
    if (delegation) text += std::wstring(kDelegationKey) + DelegationValue(*delegation) + L"\r\n";
    text += L"sha256=" + std::wstring(64, L'A') + L"\r\n";
    // The signature covers every line written so far, narrowed as Latin-1, and is appended as
    // upper-case hex on the last line.
    return text + L"sig=" + UpperHexText(StandInSignature(signer, NarrowLatin1(text))) + L"\r\n";
}

TEST(KeyDelegation, ItsLineReadsBackAndAnythingElseIsMalformed) {
    const KeyDelegation delegation = Delegate(KeyNumbered(1), KeyNumbered(2), L"b2-release", kNow);
    const std::wstring value = DelegationValue(delegation);
    // Parsing the serialized value must restore all four fields exactly.
    const auto read = ParseDelegationValue(value);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, delegation.key);
    EXPECT_EQ(read->product, L"b2-release");
    EXPECT_EQ(read->expires, kNow);
    EXPECT_EQ(read->signature, delegation.signature);

    const std::wstring line = std::wstring(kDelegationKey) + value + L"\r\n";
    const std::wstring body = L"count=0\r\n";
    // ReadDelegationLine reports on the whole page text, so each row builds a page around the
    // line.
    const struct {
        const char* name;
        std::wstring text;
        DelegationForm form;
    } cases[] = {
        {"none", body, DelegationForm::Absent},
        {"one", body + line, DelegationForm::Present},
        {"only at the start of a line", body + L"site0=r,http://m/bk.exe?" + line, DelegationForm::Absent},
        {"twice", body + line + line, DelegationForm::Malformed},
        {"a field short", body + std::wstring(kDelegationKey) + value.substr(0, value.rfind(L',')) + L"\r\n",
         DelegationForm::Malformed},
        {"a field more", body + std::wstring(kDelegationKey) + value + L",x\r\n", DelegationForm::Malformed},
        {"lower-case key digits", body + std::wstring(kDelegationKey) + L"aa" + value.substr(2) + L"\r\n",
         DelegationForm::Malformed},
        {"a product of capitals",
         body + std::wstring(kDelegationKey) + UpperHexText(delegation.key) + L",B2," + UtcTimeText(kNow) + L"," +
             UpperHexText(delegation.signature) + L"\r\n",
         DelegationForm::Malformed},
    };
    // The key counts only at the start of a line. A second line, a value missing its last field,
    // one with an extra field, lower-case hex in the key and an upper-case product are all
    // Malformed rather than ignored.
    for (const auto& row : cases) EXPECT_EQ(ReadDelegationLine(row.text).form, row.form) << row.name;
}

TEST(KeyDelegation, AKeyIsVouchedForOnlyByATrustedKeyForItsProductUntilItsExpiry) {
    const PublicKey daily = KeyNumbered(1), offline = KeyNumbered(2), lost = KeyNumbered(3), stranger = KeyNumbered(4);
    const std::vector<PublicKey> trusted = {daily, offline};
    const KeyDelegation good = Delegate(offline, lost, L"b2-release", kNow + kDay);
    KeyDelegation widened = good;  // the product changed after signing
    // Only the product is altered, so the signature no longer matches, and the row must be
    // Unvouched even though the page is for b2-beta.
    widened.product = L"b2-beta";
    const struct {
        const char* name;
        KeyDelegation delegation;
        std::wstring pageProduct;
        DelegationVerdict verdict;
    } cases[] = {
        {"vouched for", good, L"b2-release", DelegationVerdict::Vouched},
        {"signed by a key nobody trusts", Delegate(stranger, lost, L"b2-release", kNow + kDay), L"b2-release",
         DelegationVerdict::Unvouched},
        {"a delegated key delegating on", Delegate(lost, stranger, L"b2-release", kNow + kDay), L"b2-release",
         DelegationVerdict::Unvouched},
        {"its product changed", widened, L"b2-beta", DelegationVerdict::Unvouched},
        {"a page of another product", good, L"b2-beta", DelegationVerdict::OtherProduct},
        {"expiring now", Delegate(offline, lost, L"b2-release", kNow), L"b2-release", DelegationVerdict::Expired},
    };
    // Signatures count only from keys in trusted, and the delegated key lost cannot delegate on. A
    // valid delegation for another product is OtherProduct, and one whose expiry equals now is
    // already Expired.
    for (const auto& row : cases) {
        const DelegationJudgement judgement = JudgeDelegation(row.delegation, trusted, row.pageProduct, kNow, StandInVerifies);
        EXPECT_EQ(judgement.verdict, row.verdict) << row.name;
    }
    // vouchingKey is the index in trusted of the signing key: offline sits at index 1.
    EXPECT_EQ(JudgeDelegation(good, trusted, L"b2-release", kNow, StandInVerifies).vouchingKey, 1u);
}

TEST(KeyDelegation, APageIsVouchedForByItsSignerOrTheKeyItsDelegationNames) {
    const PublicKey daily = KeyNumbered(1), offline = KeyNumbered(2), next = KeyNumbered(3), stranger = KeyNumbered(4);
    const std::vector<PublicKey> trusted = {daily, offline};
    const KeyDelegation toNext = Delegate(offline, next, L"b2-release", kNow + kDay);
    const struct {
        const char* name;
        std::wstring page;
        PageSignerKind kind;
        size_t trustedKey;
    } cases[] = {
        {"a trusted key", SignedPage(offline, L"b2-release", std::nullopt), PageSignerKind::Trusted, 1},
        {"a trusted key, a delegation beside", SignedPage(daily, L"b2-release", toNext), PageSignerKind::Trusted, 0},
        {"the delegated key", SignedPage(next, L"b2-release", toNext), PageSignerKind::Delegated, 1},
        {"the delegated key without its delegation", SignedPage(next, L"b2-release", std::nullopt), PageSignerKind::None, 0},
        {"another key under that delegation", SignedPage(stranger, L"b2-release", toNext), PageSignerKind::None, 0},
        {"the delegated key for another product", SignedPage(next, L"b2-beta", toNext), PageSignerKind::None, 0},
    };
    for (const auto& row : cases) {
        // A trusted signer wins even with a delegation present. Otherwise only the key named by a
        // valid delegation for the page's own product counts, and trustedKey then gives the index
        // of the delegation's signer, offline at 1.
        const PageSigner signer = FindPageSigner(row.page, ReadManifestSignature(row.page), trusted, kNow, StandInVerifies);
        EXPECT_EQ(signer.kind, row.kind) << row.name;
        // trustedKey is only meaningful when some key vouched.
        if (row.kind != PageSignerKind::None) {
            EXPECT_EQ(signer.trustedKey, row.trustedKey) << row.name;
        }
    }
    // Once its delegation has expired, the delegated key's pages stand alone.
    const std::wstring page = SignedPage(next, L"b2-release", toNext);
    // kNow + kDay equals the delegation's expiry, which counts as expired, and that verdict is
    // reported alongside a None kind.
    const PageSigner late = FindPageSigner(page, ReadManifestSignature(page), trusted, kNow + kDay, StandInVerifies);
    EXPECT_EQ(late.kind, PageSignerKind::None);
    EXPECT_EQ(late.delegationVerdict, DelegationVerdict::Expired);
}

}  // namespace
}  // namespace kelvane
