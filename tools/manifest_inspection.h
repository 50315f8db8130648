// What the plug-in reads from a manifest page, field by field, for the publisher's "inspect"
// and for "make", which refuses a page that would read back differently from what was meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/manifest_page.h"
#include "tools/manifest_signing.h"

namespace kelvane::publish {

// Field name and value, in the order count, readme, md5, ver.display, ver.number, b2md5,
// kelvanever, then siteN.referer, siteN.url, siteN.name for every mirror line that exists.
using Fields = std::vector<std::pair<std::string, std::string>>;

// Decodes the page with the plug-in's own codec. Throws std::runtime_error, saying why, where
// the plug-in would stop: a "count=" or "kelvanever=" that is no integer, or, when kelvanever is
// at most the plug-in's own version number, a "ver=" whose number is none (absent included); and
// for a page that decodes to no manifest at all, asking whether the scrambler key is right.
// The fields stay bounded whatever the page: a value longer than 2048 characters is cut and
// ends in "[cut: N characters in all]", and after the first 100 mirror lines a last field
// "mirrors.not-listed" gives the number of the others.
Fields InspectManifestPage(std::string_view page, int key);

// What the page says of itself under its signature, as the plug-in reads it: serial, product and
// expires ("none" when it has no expiry), then the installer's sha256; "claims=missing or
// malformed" on a signed page without a complete set of them; nothing on an unsigned page.
Fields InspectPageClaims(std::string_view page, int key);

struct ExpiryReport {
    std::string line;  // "expiry=none", "expiry=passed on DATE" or "expiry=in N days, on DATE"
    bool passed = false;
    std::optional<UtcSeconds> secondsLeft;  // until an expiry that has not passed
};

// Where the page's expiry stands at the time given; a page without claims has none.
ExpiryReport ReportExpiry(std::string_view page, int key, UtcSeconds now);

// One "name=value" line per field.
std::string FormatFields(const Fields& fields);

// The fields a page made from this release must read back as.
Fields ExpectedFields(const Release& release);

// The page for the release, signed by the signer unless that is null. Throws std::runtime_error
// naming the value that the plug-in or the updater would refuse (a digest that is not 32
// upper-case hexadecimal digits, a release-notes address the plug-in would not open, an
// installer name that is not a plain name beginning with "bk" and ending with ".exe", more than 100 mirrors), what a
// signature could not cover (RefuseUnsignableText: every page keeps to it, so that whether a
// release is signed never changes what it may say), or else the first field that would read
// back differently (a value holding another key, a blank at either end, ...) and, on a signed
// page, a signature that would not read back or verify.
std::string MakeManifestPage(const Release& release, int key, const ManifestSigner* signer);

}  // namespace kelvane::publish
