// What a signed page says of itself, under the signature: its place in the publisher's sequence
// ("serial="), the product it is for ("product=") and, where the publisher wants one, the time after
// which it is not to be believed ("expires="). A signature alone says who wrote a page, not when
// nor for what: without these, anyone who can answer in the page's place could serve an older
// signed page again, or one signed for a test or beta channel.
//
// Each is a line of its own between "kelvanever=" and "sha256=", read only at the start of a line
// and only when it occurs exactly once there. None holds a key of the older lines, so that readers
// without signatures read a page with them exactly as one without.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/utc_seconds.h"
#include "manifest/update_manifest.h"

namespace kelvane {

inline constexpr std::wstring_view kPageClaimKeys[] = {kSerialKey, kProductKey, kExpiresKey};

struct PageClaims {
    uint64_t serial = 0;  // at most 2^63 - 1
    std::wstring product;
    std::optional<UtcSeconds> expires;
};

// The claim lines of a manifest text (every line ended by CR LF): nothing when "serial=" or
// "product=" is missing, or any of the three stands at the start of more than one line or is
// malformed.
std::optional<PageClaims> ReadPageClaims(std::wstring_view manifestText);

// The claims as the lines that carry them, each ended by CR LF, in the order serial, product,
// expires.
std::wstring PageClaimLines(const PageClaims& claims);

enum class PageFreshness {
    Current,
    Incomplete,    // serial or product missing or malformed
    Older,         // a lower serial than the highest one already accepted
    OtherProduct,  // signed for another product
    Expired,
};

// How a page with valid signature stands, in that order of the verdicts: equal serials are
// accepted, since the same page may be fetched twice. A page without an expiry is incomplete: a
// build that checks signatures takes no page that could be served again for ever.
PageFreshness JudgePageClaims(const std::optional<PageClaims>& claims, std::optional<uint64_t> highestSerialAccepted,
                              std::wstring_view product, UtcSeconds now);

// Decimal digits, 0 to 2^63 - 1; nothing for anything else.
std::optional<uint64_t> ParseSerial(std::wstring_view text);

// [a-z0-9.-], 1 to 40 characters.
bool IsProductName(std::wstring_view text);

// "YYYY-MM-DDThh:mm:ssZ" exactly, a real date and time of the years 1970 to 9999.
std::optional<UtcSeconds> ParseUtcTime(std::wstring_view text);
std::wstring UtcTimeText(UtcSeconds time);
// "YYYY-MM-DD" of the day the time falls on, in UTC.
std::wstring UtcDateText(UtcSeconds time);

}  // namespace kelvane
