// inspect: every field as the plug-in reads it, the signature and who vouches for it, the expiry,
// and, with --installer, whether a local installer is the one the page names.
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/latin1.h"
#include "manifest/key_delegation.h"
#include "manifest/page_claims.h"
#include "manifest/update_manifest.h"
#include "tools/manifest_inspection.h"
#include "tools/manifest_signing.h"
#include "tools/page_file.h"
#include "tools/page_signature.h"
#include "tools/publish_commands.h"
#include "tools/publish_digest.h"
#include "tools/utc_days.h"

namespace kelvane::publish {
namespace {

constexpr UtcSeconds kExpiryWarningDays = 30;

std::string KeyOf(size_t index, const std::vector<PublicKey>& keys) {
    return "key " + std::to_string(index + 1) + " of " + std::to_string(keys.size()) + ", " + ShortHex(keys[index]);
}

// Which key signed, so that a page of the offline key is told from one of the daily key, and a
// delegated key from both.
std::string SignerLine(const PageSigner& signer, const std::vector<PublicKey>& keys) {
    if (signer.kind == PageSignerKind::Trusted) return "signed-by=" + KeyOf(signer.trustedKey, keys) + "\n";
    return "signed-by=delegated key " + ShortHex(signer.delegation->key) + " vouched for by " + KeyOf(signer.trustedKey, keys) +
           " until " + NarrowLatin1(UtcTimeText(signer.delegation->expires)) + "\n";
}

// Why a page none of the keys vouches for is refused, naming what to change.
std::string RefusalOf(const PageSigner& signer) {
    if (!signer.delegationVerdict)
        return "the signature verifies with none of --public-key's keys: give --public-key the release's "
               "KELVANE_TRUSTED_KEYS; if they are, the page was changed after signing or signed by another key";
    switch (*signer.delegationVerdict) {
    case DelegationVerdict::Unvouched:
        return "the page's delegation was signed by none of --public-key's keys: give --public-key the release's "
               "KELVANE_TRUSTED_KEYS, or have a key of theirs sign the delegation";
    case DelegationVerdict::OtherProduct: return "the page's delegation is for another product than the page";
    case DelegationVerdict::Expired:
        return "the page's delegation expired on " + NarrowLatin1(UtcTimeText(signer.delegation->expires)) +
               ": have the offline key sign a new one (kelvane-publish delegate) and resign the page with --delegation";
    case DelegationVerdict::Vouched: break;
    }
    throw std::logic_error("a vouched delegation refused");
}

// Prints where the expiry stands and warns when it is near or past; true when it has passed.
bool ShowExpiry(const std::string& pagePath, const std::string& page, int key) {
    const ExpiryReport expiry = ReportExpiry(page, key, Now());
    std::cout << expiry.line << "\n" << std::flush;
    const std::string fix = "re-sign it (kelvane-publish resign " + pagePath + " --sign KEYFILE) and upload it";
    if (expiry.passed) Warn("the page has expired and every plug-in refuses it: " + fix);
    if (expiry.secondsLeft && *expiry.secondsLeft < kExpiryWarningDays * kDay)
        Warn("the page expires in fewer than " + std::to_string(kExpiryWarningDays) + " days: " + fix + " before then");
    return expiry.passed;
}

// The page's digests against the file's; false, saying which differs, unless every one matches.
bool InstallerMatches(const std::string& page, int key, const std::string& installer) {
    const std::wstring text = DecodeManifestPage(WidenLatin1(page), key);
    const ManifestSignature signature = ReadManifestSignature(text);
    struct Digest {
        const char* name;
        std::string named;
        kelvane::DigestAlgorithm algorithm;
    };
    std::vector<Digest> digests = {
        {"md5", NarrowLatin1(FindManifestValue(text, kMd5Key).value_or(L"")), kelvane::DigestAlgorithm::Md5}};
    if (signature.form == SignatureForm::Present)
        digests.push_back({"sha256", NarrowLatin1(signature.sha256), kelvane::DigestAlgorithm::Sha256});
    bool matches = true;
    for (const Digest& digest : digests) {
        std::string own;
        try {
            own = DigestOfFile(installer, digest.algorithm);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("--installer: ") + e.what());
        }
        const bool same = own == digest.named;
        std::cout << "installer." << digest.name << "=" << (same ? "matches" : "differs") << "\n" << std::flush;
        if (!same)
            std::cerr << "kelvane-publish: " << installer << " has the " << digest.name << " " << own << ", the page names "
                      << (digest.named.empty() ? "none" : digest.named) << ": it is not the installer of this page\n";
        matches = matches && same;
    }
    if (digests.size() == 1) Warn("the page is unsigned: only its MD5 was compared");
    return matches;
}

int InspectSignature(const std::string& pagePath, const std::string& page, int key, const Fields& claims,
                     const std::vector<PublicKey>& keys) {
    if (claims.empty()) {
        std::cout << "signature=absent\n" << std::flush;
        Warn("the page is unsigned: releases built with keys refuse it");
        return keys.empty() ? 0 : 1;
    }
    if (keys.empty()) {
        std::cout << "signature=not checked\n" << std::flush;
        Warn("the signature was not checked: give --public-key with the release's keys (KELVANE_TRUSTED_KEYS) to check it");
        return ShowExpiry(pagePath, page, key) ? 1 : 0;
    }
    const PageSigner signer = SignerOfPage(page, key, keys, Now());
    const bool valid = signer.kind != PageSignerKind::None;
    std::cout << "signature=" << (valid ? "valid" : "invalid") << "\n" << std::flush;
    // A page that no plug-in with keys acts on helps no one once uploaded: unsigned, without its
    // claims or past its expiry.
    if (!valid) {
        std::cerr << "kelvane-publish: " << RefusalOf(signer) << "\n";
        return 1;
    }
    std::cout << SignerLine(signer, keys) << std::flush;
    const bool passed = ShowExpiry(pagePath, page, key);
    return claims.front().first == "claims" || passed ? 1 : 0;
}

}  // namespace

int Inspect(const Arguments& arguments) {
    const std::vector<PublicKey> keys = PublicKeysOf(arguments);
    const std::string pagePath = arguments.positional[0];
    const std::string page = ReadWholeFile(pagePath, "the PAGE");
    const int key = ScramblerKeyOf(arguments);
    std::cout << FormatFields(InspectManifestPage(page, key)) << std::flush;
    const Fields claims = InspectPageClaims(page, key);
    std::cout << FormatFields(claims) << std::flush;
    const int status = InspectSignature(pagePath, page, key, claims, keys);
    const auto installer = arguments.One("installer");
    return installer && !InstallerMatches(page, key, *installer) ? 1 : status;
}

}  // namespace kelvane::publish
