/*
 * Builds and checks the signature lines that end a manifest text. It decides which texts may be
 * signed, appends the claim, delegation, "sha256=" and "sig=" lines when signing or re-signing,
 * and reports what a page's signature says when read back. A page becomes manifest text through
 * DecodeManifestPage with the page's key, and wide text is narrowed from Latin-1 so that each
 * character stands for one signed byte. Signing runs RefuseUnsignableText first and then
 * SignManifestText. RefuseUnlessSignatureReadsBack then reads a freshly signed page and checks
 * that its digest, claims, delegation line and signature read back as written.
 */
#include "tools/page_signature.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/update_manifest.h"
#include "tools/quoted.h"

namespace kelvane::publish {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The line holding the position, up to it.
std::string_view LineUpTo(std::string_view text, size_t position) {
    const size_t lastLineFeed = text.substr(0, position).rfind('\n');
    const size_t start = lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
    // In "ab\r\ncd" at position 5, the last LF is at 3, so the line starts at 4 and "c" is
    // returned.
    return text.substr(start, position - start);
}

std::string_view WholeLineAt(std::string_view text, size_t position) {
    const std::string_view before = LineUpTo(text, position);
    const size_t start = position - before.size();
    // The line ends before the next CR LF. When there is none, find gives npos, and npos minus
    // start makes substr take the rest of the text.
    return text.substr(start, text.find(kLineEnd, position) - start);
}

// What keeps the byte at the position out of a signed text, or nothing.
std::string FaultAt(std::string_view text, size_t position) {
    const auto byte = static_cast<unsigned char>(text[position]);
    // Both neighbours are looked at, so a CR and an LF are each accepted only as halves of one CR
    // LF pair.
    const bool followedByLineFeed = position + 1 < text.size() && text[position + 1] == '\n';
    const bool afterCarriageReturn = position > 0 && text[position - 1] == '\r';
    if (byte == '\0') return "a NUL";
    if (byte == '\r' && !followedByLineFeed) return "a CR without LF";
    if (byte == '\n' && !afterCarriageReturn) return "an LF without CR";
    if (byte > 0x7F) {
        char hex[8];
        // Eight bytes hold "0x", two hex digits and the terminating NUL.
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        return std::string("a byte outside ASCII (") + hex + ")";
    }
    return {};
}

std::wstring ManifestTextOf(std::string_view page, int key) { return DecodeManifestPage(WidenLatin1(page), key); }

Signature SignatureOf(std::wstring_view text) {
    const auto bytes = BytesOfUpperHex(text, kSignatureBytes);
    // ReadManifestSignature reported the signature as present, so hex that does not decode to
    // kSignatureBytes bytes means the two disagree.
    if (!bytes) throw std::logic_error("a signature read as present is no signature");
    Signature signature;
    std::copy(bytes->begin(), bytes->end(), signature.begin());
    return signature;
}

SignatureCheck CheckSignature(std::wstring_view manifestText, const SignatureVerifier& verifier) {
    const ManifestSignature read = ReadManifestSignature(manifestText);
    // A malformed signature counts as invalid, never as absent, so a damaged page is not taken for
    // an unsigned one.
    if (read.form == SignatureForm::Absent) return SignatureCheck::Absent;
    if (read.form == SignatureForm::Malformed) return SignatureCheck::Invalid;
    // Each decoded character stands for one byte of the manifest.
    return verifier.Verifies(NarrowLatin1(read.signedText), SignatureOf(read.signature)) ? SignatureCheck::Valid
                                                                                         : SignatureCheck::Invalid;
}

}  // namespace

void RefuseUnsignableText(std::string_view manifestText) {
    for (size_t position = 0; position < manifestText.size(); ++position) {
        const std::string fault = FaultAt(manifestText, position);
        if (!fault.empty())
            throw std::runtime_error("the manifest text would hold " + fault + " after " +
                                     Quoted(LineUpTo(manifestText, position)) + ": it must be ASCII lines ended by CR LF");
    }
    // A key found anywhere in the text is refused, not only one at the start of a line.
    for (const std::wstring_view key : {kSha256Key, kSignatureKey, kSerialKey, kProductKey, kExpiresKey, kDelegationKey}) {
        const std::string narrowKey = NarrowLatin1(key);
        const size_t found = manifestText.find(narrowKey);
        if (found != std::string_view::npos)
            throw std::runtime_error(Quoted(narrowKey) + " would stand in the manifest line " +
                                     Quoted(WholeLineAt(manifestText, found)) + ": only the signature's own lines may hold it");
    }
}

std::string SignManifestText(std::string_view manifestText, const PageClaims& claims, std::string_view delegationLine,
                             std::string_view installerSha256, const ManifestSigner& signer) {
    if (!IsProductName(claims.product))
        throw std::runtime_error("the product " + Quoted(NarrowLatin1(claims.product)) +
                                 " is not 1 to 40 of a-z, 0-9, '.' and '-'");
    // The signed text is the manifest, then the claims' lines, then the delegation line (an empty
    // one adds nothing), then "sha256=" with the digest and CR LF. The signature covers all of it.
    const std::string signedText = std::string(manifestText) + NarrowLatin1(PageClaimLines(claims)) +
                                   std::string(delegationLine) + NarrowLatin1(kSha256Key) + std::string(installerSha256) +
                                   std::string(kLineEnd);
    const Signature signature = signer.Sign(signedText);
    // The "sig=" line is appended after signing, so it lies outside the signed bytes.
    return signedText + NarrowLatin1(kSignatureKey) + NarrowLatin1(UpperHexText(signature)) + std::string(kLineEnd);
}

SignatureCheck VerifyPageSignature(std::string_view page, int key, const SignatureVerifier& verifier) {
    return CheckSignature(ManifestTextOf(page, key), verifier);
}

PageSigner SignerOfPage(std::string_view page, int key, std::span<const PublicKey> keys, UtcSeconds now) {
    const std::wstring manifestText = ManifestTextOf(page, key);
    // Each candidate key is checked on its own through a one-key verifier, with the signature
    // copied into a fixed-size Signature first.
    const auto verifies = [](const PublicKey& publicKey, std::string_view bytes, std::span<const uint8_t> signature) {
        Signature copied;
        std::copy(signature.begin(), signature.end(), copied.begin());
        return MakeSignatureVerifier(std::span(&publicKey, 1))->Verifies(bytes, copied);
    };
    // FindPageSigner decides which key vouches for the page, directly or through delegation, from
    // the signature read, the keys and now.
    return FindPageSigner(manifestText, ReadManifestSignature(manifestText), keys, now, verifies);
}

std::string DelegationLineOf(std::wstring_view manifestText) {
    for (const std::wstring_view line : ManifestLines(manifestText))
        if (line.starts_with(kDelegationKey)) return NarrowLatin1(line) + std::string(kLineEnd);
    return {};
}

std::string ResignManifestText(std::wstring_view manifestText, const PageClaims& claims, std::string_view delegationLine,
                               const ManifestSigner& signer) {
    const ManifestSignature read = ReadManifestSignature(manifestText);
    // Re-signing reuses the installer digest from the old "sha256=" line, so without well-formed
    // signature lines there is nothing to carry over.
    if (read.form != SignatureForm::Present)
        throw std::runtime_error(
            "the page carries no well-formed signature lines, and so no installer SHA-256 to sign again: make "
            "it anew with make --sign");
    std::string kept;
    // Only the signed part is walked, so the old "sig=" line is dropped with it.
    for (const std::wstring_view line : ManifestLines(read.signedText)) {
        const auto startsWith = [&](std::wstring_view key) { return line.starts_with(key); };
        // Claim, "sha256=" and "delegation=" lines are dropped here because SignManifestText
        // writes them anew in its fixed order.
        if (std::none_of(std::begin(kPageClaimKeys), std::end(kPageClaimKeys), startsWith) && !startsWith(kSha256Key) &&
            !startsWith(kDelegationKey))
            kept += NarrowLatin1(line) + std::string(kLineEnd);
    }
    // The kept text is checked again as if it were newly made, since a page read back may hold
    // what a fresh one could not.
    RefuseUnsignableText(kept);
    return SignManifestText(kept, claims, delegationLine, NarrowLatin1(read.sha256), signer);
}

std::string_view NameOf(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::Valid: return "valid";
    case SignatureCheck::Invalid: return "invalid";
    case SignatureCheck::Absent: return "absent";
    }
    // This is reached only for a value outside the three enumerators, such as one cast from an
    // integer.
    throw std::logic_error("no such signature check");
}

void RefuseUnlessSignatureReadsBack(std::string_view page, int key, std::string_view installerSha256, const PageClaims& claims,
                                    const PublicKey& publicKey) {
    // The page is decoded with its key just as for verifying, so each check below sees the same
    // text that verification does.
    const std::wstring manifestText = ManifestTextOf(page, key);
    const ManifestSignature read = ReadManifestSignature(manifestText);
    if (read.form != SignatureForm::Present) throw std::runtime_error("the plug-in would find no signature lines on this page");
    if (NarrowLatin1(read.sha256) != installerSha256)
        throw std::runtime_error("sha256 would read back as " + Quoted(NarrowLatin1(read.sha256)) + " instead of " +
                                 Quoted(installerSha256));
    const std::optional<PageClaims> readClaims = ReadPageClaims(manifestText);
    // All three claims must match, and a page whose claims cannot be read at all fails too.
    if (!readClaims || readClaims->serial != claims.serial || readClaims->product != claims.product ||
        readClaims->expires != claims.expires)
        throw std::runtime_error("the serial, product or expiry would not read back as written");
    // An absent delegation line passes; only a malformed one is refused.
    if (ReadDelegationLine(manifestText).form == DelegationForm::Malformed)
        throw std::runtime_error("the delegation line would not read back");
    // Only the given key's public half is used, so a signature made by any other key does not
    // verify.
    const PublicKey keys[] = {publicKey};
    if (CheckSignature(manifestText, *MakeSignatureVerifier(keys)) != SignatureCheck::Valid)
        throw std::runtime_error("the signature would not verify with the key's public half");
}

}  // namespace kelvane::publish
